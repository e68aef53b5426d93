#include "desktop/Widgets/ControlRendererList.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include "desktop/Base/Command.h"
#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"

namespace {

// The room a renderer's name may take in the popup, in average characters of its
// font: a name of blanks or wide glyphs would otherwise widen the popup past the
// screen's edge and hide the address after it.
constexpr int kNameRoomChars = 40;

}  // namespace

CControlRendererList::CControlRendererList(QMenu* menu, QAction* placeholder, Source source,
                                           const CCommandRouter& router)
    : CControlList(menu, placeholder, {}), m_Source(std::move(source)), m_Router(router) {}

int CControlRendererList::NameRoom(const QFont& font) { return QFontMetrics(font).averageCharWidth() * kNameRoomChars; }

void CControlRendererList::AddEntries() {
    const auto renderers = m_Source ? m_Source() : std::nullopt;
    const QFont font = Menu() ? Menu()->font() : QFont();
    const QFontMetrics metrics(font);
    CCommand* command = m_Router.Find(CommandId::kRendererList);
    for (const MenuListEntry& entry : CRendererListEntries::Build(renderers)) {
        std::string text = entry.text;
        if (!entry.name.empty()) {
            const QString name = metrics.elidedText(QString::fromStdString(entry.name), Qt::ElideRight, NameRoom(font));
            text = CRendererListEntries::RendererText(name.toStdString(), entry.host);
        }
        const QString shown = QString::fromStdString(text);
        QAction* action = nullptr;
        if (entry.place >= 0 && command) {
            action = command->EntryAt(entry.place, shown, Menu());
            action->setData(entry.commandId);
            AddMadeEntry(action);
        } else {
            action = AddEntry(shown, entry.commandId, false);
        }
        action->setProperty("rendererEntry", true);
    }
}
