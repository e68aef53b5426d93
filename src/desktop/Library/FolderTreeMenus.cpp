#include "desktop/Library/FolderTreeMenus.h"

#include <QMenu>

#include "desktop/Base/Msg.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Base/CommandRouter.h"

namespace {
MenuEntry Command(unsigned id, unsigned text) { return {MenuEntry::Kind::Command, id, text, {}}; }
MenuEntry Separator() { return {}; }

const MenuEntry& AddPopup() {
    static const MenuEntry popup{MenuEntry::Kind::Popup, 0, 40013,
                                 {Command(32771, 40014), Command(32780, 40015), Command(32794, 40016),
                                  Command(32852, 40017), Command(32772, 40018), Command(32860, 40019),
                                  Command(32913, 40020)}};
    return popup;
}

void Fill(QMenu* menu, const std::vector<MenuEntry>& entries, CFolderTreeCommands& commands) {
    for (const MenuEntry& entry : entries) {
        if (entry.kind == MenuEntry::Kind::Separator) {
            menu->addSeparator();
        } else if (entry.kind == MenuEntry::Kind::Popup) {
            QMenu* popup = menu->addMenu(QString::fromStdString(CMsg(entry.textId)).remove('&'));
            Fill(popup, entry.children, commands);
        } else {
            QAction* action = menu->addAction(QString::fromStdString(CMsg(entry.textId)));
            action->setObjectName(QStringLiteral("tree%1").arg(entry.commandId));
            CmdUI ui;
            commands.Update(entry.commandId, ui);
            action->setEnabled(ui.enabled);
            const unsigned id = entry.commandId;
            QObject::connect(action, &QAction::triggered, menu, [&commands, id] { commands.Run(id); });
        }
    }
}
}  // namespace

const std::vector<MenuEntry>& CFolderTreeMenus::Entries(unsigned menuId) {
    static const std::vector<MenuEntry> playlist{AddPopup(),           Separator(),           Command(32867, 61712),
                                                 Command(32870, 40041), Command(32818, 40044), Separator(),
                                                 Command(32779, 40039), Command(32802, 40022)};
    static const std::vector<MenuEntry> disk{Command(32867, 61712), Command(32786, 40040), Command(32870, 40041),
                                             Command(32818, 40044), Separator(),           Command(32779, 40039),
                                             Command(32802, 40022)};
    static const std::vector<MenuEntry> criteria{Command(32867, 61712), Command(32818, 40044), Separator(),
                                                 Command(32779, 40039), Command(32802, 40022)};
    static const std::vector<MenuEntry> none;
    switch (menuId) {
    case 145: return playlist;
    case 728: return disk;
    case 729: return criteria;
    default: return none;
    }
}

QMenu* CFolderTreeMenus::Build(unsigned menuId, CFolderTreeCommands& commands, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("menu%1").arg(menuId));
    Fill(menu, Entries(menuId), commands);
    return menu;
}
