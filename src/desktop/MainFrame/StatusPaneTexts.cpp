/*
 * Builds the status bar's rich texts from escaped words and locale-formatted numbers, leaving out
 * the parts that have nothing to show.
 */
#include "desktop/MainFrame/StatusPaneTexts.h"

#include "desktop/Base/Msg.h"
#include "desktop/Base/MsgText.h"

namespace {

using tsm::desktop::EscapedText;

QString Number(long long value, QLocale locale) {
    // Restores digit grouping in case the caller's locale omits it; the by-value parameter leaves
    // the caller's locale untouched.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(value);
}

QString Pair(unsigned word, long long value, const QLocale& locale) {
    return EscapedText(word) + ": <b>" + Number(value, locale) + "</b>";
}

}  // namespace

QString CStatusPaneTexts::Counts(const std::optional<FolderCounts>& selected, const QLocale& locale) {
    if (!selected) return EscapedText(437);
    const FolderCounts& counts = *selected;
    // A count below 1 drops its part: 2 folders and 0 files show the folder pair alone, and 0 of
    // both gives the fixed text 572.
    if (counts.folders >= 1 && counts.files >= 1)
        return Pair(512, counts.folders, locale) + ", " + Pair(520, counts.files, locale);
    if (counts.files >= 1) return Pair(520, counts.files, locale);
    if (counts.folders >= 1) return Pair(512, counts.folders, locale);
    return EscapedText(572);
}

QString CStatusPaneTexts::Brand(const QString& siteAddress) {
    QString text = "<b><span style='color:#365f91'>" + EscapedText(57344) + "</span></b> ";
    if (!siteAddress.isEmpty()) text += "<span style='color:#888888'>" + siteAddress.toHtmlEscaped() + "</span> ";
    return text;
}
