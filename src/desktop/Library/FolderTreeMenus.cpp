#include "desktop/Library/FolderTreeMenus.h"

#include <QMenu>

#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Base/Msg.h"
#include "desktop/Library/FolderTreeCommands.h"

namespace {
MenuEntry Command(unsigned id, unsigned text) { return {MenuEntry::Kind::Command, id, text, {}}; }
MenuEntry Separator() { return {}; }

const MenuEntry& AddPopup() {
    static const MenuEntry popup{
        MenuEntry::Kind::Popup,
        0,
        40013,
        {Command(CommandId::kAddDiskFolder, 40014), Command(CommandId::kAddPlaylist, 40015),
         Command(CommandId::kAddDynamicPlaylist, 40016), Command(CommandId::kAddExternalPlaylist, 40017),
         Command(CommandId::kAddFile, 40018), Command(CommandId::kAddOnlineUrl, 40019),
         Command(CommandId::kAddPredefinedPlaylist, 40020)}};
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
            // The tree's own side of the command, on its folder whichever view has the focus.
            const CFolderTreeCommands::Command* command = CFolderTreeCommands::Find(entry.commandId);
            const auto can = [&commands, command] { return command && (!command->can || (commands.*command->can)()); };
            action->setEnabled(can());
            QObject::connect(action, &QAction::triggered, menu, [&commands, command, can] {
                if (can()) (commands.*command->run)();
            });
        }
    }
}
}  // namespace

const std::vector<MenuEntry>& CFolderTreeMenus::Entries(unsigned menuId) {
    static const std::vector<MenuEntry> playlist{AddPopup(),
                                                 Separator(),
                                                 Command(CommandId::kAddToDeviceQueue, 61712),
                                                 Command(CommandId::kShuffleFolder, 40041),
                                                 Command(CommandId::kTranscode, 40044),
                                                 Separator(),
                                                 Command(CommandId::kDelete, 40039),
                                                 Command(CommandId::kProperties, 40022)};
    static const std::vector<MenuEntry> disk{Command(CommandId::kAddToDeviceQueue, 61712),
                                             Command(CommandId::kUpdateFolder, 40040),
                                             Command(CommandId::kShuffleFolder, 40041),
                                             Command(CommandId::kTranscode, 40044),
                                             Separator(),
                                             Command(CommandId::kDelete, 40039),
                                             Command(CommandId::kProperties, 40022)};
    static const std::vector<MenuEntry> criteria{
        Command(CommandId::kAddToDeviceQueue, 61712), Command(CommandId::kTranscode, 40044), Separator(),
        Command(CommandId::kDelete, 40039), Command(CommandId::kProperties, 40022)};
    static const std::vector<MenuEntry> none;
    switch (menuId) {
        case MenuId::kPlaylistFolderMenu:
            return playlist;
        case MenuId::kDiskFolderMenu:
            return disk;
        case MenuId::kCriteriaFolderMenu:
            return criteria;
        default:
            return none;
    }
}

QMenu* CFolderTreeMenus::Build(unsigned menuId, CFolderTreeCommands& commands, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("menu%1").arg(menuId));
    Fill(menu, Entries(menuId), commands);
    return menu;
}
