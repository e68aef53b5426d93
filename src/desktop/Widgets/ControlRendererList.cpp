#include "desktop/Widgets/ControlRendererList.h"

#include <QAction>

CControlRendererList::CControlRendererList(QMenu* menu, QAction* placeholder, Source source, Run run)
    : CControlList(menu, placeholder, std::move(run)), m_Source(std::move(source)) {}

void CControlRendererList::AddEntries() {
    const auto renderers = m_Source ? m_Source() : std::nullopt;
    for (const MenuListEntry& entry : CRendererListEntries::Build(renderers)) {
        QAction* action = AddEntry(QString::fromStdString(entry.text), entry.commandId, entry.enabled);
        action->setProperty("rendererEntry", true);
    }
}
