/*
 * Fills the language popup from two callbacks, which are asked again on each rebuild, so a changed
 * language or list shows at the next opening. The base class removes the old entries first and
 * runs the chosen command id.
 */
#include "desktop/Widgets/ControlLanguageList.h"

#include <QAction>

#include "desktop/Base/LanguageIds.h"

CControlLanguageList::CControlLanguageList(QMenu* menu, QAction* placeholder, Languages languages, Current current,
                                           Run run)
    : CControlList(menu, placeholder, std::move(run)),
      m_Languages(std::move(languages)),
      m_Current(std::move(current)) {}

void CControlLanguageList::AddEntries() {
    const std::vector<uint16_t> languages = m_Languages();
    const uint16_t current = m_Current();
    bool checked = false;
    // Ids run from kFirst to kLast inclusive; languages beyond that range get no entry.
    for (size_t i = 0; i < languages.size() && kFirst + i <= kLast; ++i) {
        const QString name = CLanguageIds::Name(languages[i]);
        // A name is text, never a mnemonic.
        QAction* action = AddEntry(QString(name).replace("&", "&&"), kFirst + static_cast<unsigned>(i));
        action->setCheckable(true);
        // The loaded form (0x0007) stands for the listed one (0x0407) when both name the same pack.
        const bool isCurrent =
            languages[i] == current || CLanguageIds::Abbreviation(languages[i]) == CLanguageIds::Abbreviation(current);
        // Several listed ids can share an abbreviation. The first match takes the check mark, even
        // if a later one equals the current id exactly.
        if (isCurrent && !checked) {
            action->setChecked(true);
            action->setToolTip(name);
            checked = true;
        }
    }
}
