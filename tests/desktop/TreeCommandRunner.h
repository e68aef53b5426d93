#pragma once
// The folder tree's commands over the library as it is now, without the rest of
// the window: a tree view filled from the library and its command handlers, with
// the library threads a test gives. Run selects a folder and runs a command as
// its menu entry does.
#include <memory>

#include "desktop/Base/CommandIds.h"
#include "desktop/Base/CommandRouter.h"
#include "desktop/Library/FolderTreeCommands.h"
#include "desktop/Library/LibraryFolderCommands.h"
#include "desktop/Library/TesmarinMediaTreeView.h"

namespace tsm::test {

class TreeCommandRunner {
public:
    explicit TreeCommandRunner(CLibraryThreads threads = {})
        : tree(std::make_unique<CTesmarinMediaTreeView>()),
          commands(std::make_unique<CFolderTreeCommands>(tree.get(), nullptr)),
          router(tree.get()) {
        populated = tree->InitialPopulate();
        commands->threads = [threads] { return threads; };
        // Every command on the tree's folder, those the list offers too included.
        const CCommandRouter::Of<CFolderTreeCommands> named(router, *commands);
        for (const CFolderTreeCommands::Command& command : CFolderTreeCommands::Commands())
            named.Add(command.id, command.run, command.can);
    }
    // False when the folder is not in the tree or the command is disabled on it.
    bool Run(unsigned command, long long folder) {
        tree->SelectFolder(folder);
        const CFolderTreeItem* selected = tree->GetSelectedFolderItem();
        if (!selected || selected->ID() != folder) return false;
        if (!router.Update(command).enabled) return false;
        return router.Run(command);
    }

    std::unique_ptr<CTesmarinMediaTreeView> tree;
    std::unique_ptr<CFolderTreeCommands> commands;
    CCommandRouter router;
    bool populated = false;
};

}  // namespace tsm::test
