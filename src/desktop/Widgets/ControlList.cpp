/*
 * Rebuilds a group of menu entries each time the menu is about to show: Rebuild removes the
 * entries recorded in m_Entries, then the subclass's AddEntries appends new ones through AddEntry
 * or AddMadeEntry.
 */
#include "desktop/Widgets/ControlList.h"

#include <QAction>
#include <QMenu>

CControlList::CControlList(QMenu* menu, QAction* placeholder, Run run)
    : QObject(menu), m_Placeholder(placeholder), m_Run(std::move(run)) {
    placeholder->setVisible(false);
    connect(menu, &QMenu::aboutToShow, this, &CControlList::Rebuild);
}

// The cast holds because the constructor makes the menu this object's parent; the list must not be
// reparented.
QMenu* CControlList::Menu() const { return static_cast<QMenu*>(parent()); }

void CControlList::Rebuild() {
    for (const QPointer<QAction>& entry : m_Entries) {
        // An entry deleted elsewhere has turned its QPointer null.
        if (!entry) continue;
        Menu()->removeAction(entry);
        entry->deleteLater();
    }
    m_Entries.clear();
    AddEntries();
}

QAction* CControlList::AddEntry(const QString& text, unsigned commandId, bool enabled) {
    QAction* action = Menu()->addAction(text);
    action->setData(commandId);
    action->setEnabled(enabled);
    if (enabled && m_Run) connect(action, &QAction::triggered, this, [this, commandId] { m_Run(commandId); });
    m_Entries.emplace_back(action);
    return action;
}

// The entry is recorded like the list's own, so the next Rebuild deletes it: pass only actions
// that may be given up.
void CControlList::AddMadeEntry(QAction* entry) {
    Menu()->addAction(entry);
    m_Entries.emplace_back(entry);
}
