#include "desktop/Widgets/ControlRendererList.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

namespace {

// The room a renderer's name may take in the popup, in average characters of its
// font: a name of blanks or wide glyphs would otherwise widen the popup past the
// screen's edge and hide the address after it.
constexpr int kNameRoomChars = 40;

}  // namespace

CControlRendererList::CControlRendererList(QMenu* menu, QAction* placeholder, Source source, Run run)
    : CControlList(menu, placeholder, std::move(run)), m_Source(std::move(source)) {}

int CControlRendererList::NameRoom(const QFont& font) { return QFontMetrics(font).averageCharWidth() * kNameRoomChars; }

void CControlRendererList::AddEntries() {
    const auto renderers = m_Source ? m_Source() : std::nullopt;
    const QFont font = Menu() ? Menu()->font() : QFont();
    const QFontMetrics metrics(font);
    for (const MenuListEntry& entry : CRendererListEntries::Build(renderers)) {
        std::string text = entry.text;
        if (!entry.name.empty()) {
            const QString name = metrics.elidedText(QString::fromStdString(entry.name), Qt::ElideRight, NameRoom(font));
            text = CRendererListEntries::RendererText(name.toStdString(), entry.host);
        }
        QAction* action = AddEntry(QString::fromStdString(text), entry.commandId, entry.enabled);
        action->setProperty("rendererEntry", true);
    }
}
