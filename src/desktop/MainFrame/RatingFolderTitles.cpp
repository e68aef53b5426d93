/*
 * Carries changed rating names into folder titles, level by level: the name is looked up once,
 * stored in the library, then set on matching nodes of the tree if there is one.
 */
#include "desktop/MainFrame/RatingFolderTitles.h"

#include <functional>

#include "core/Database/Config/DBConfig.h"
#include "core/Database/Main/DB.h"
#include "core/Database/Main/DBFuncs.h"
#include "desktop/Library/TesmarinMediaTreeView.h"

namespace {

constexpr int kRatingFolder = 8;

void RenameInTree(CTesmarinMediaTreeView& tree, int level, const std::string& name) {
    // A std::function because the lambda has to call itself by name. Nodes without a folder are
    // skipped, but their children are still visited.
    std::function<void(CFolderTreeItem&)> visit = [&](CFolderTreeItem& node) {
        if (node.folder && node.folder->Subtype == kRatingFolder && node.folder->Parental == level) {
            node.folder->Title = name;
            tree.UpdateItem(&node);
        }
        for (const auto& child : node.children) visit(*child);
    };
    if (CFolderTreeItem* root = tree.Model()->Root()) visit(*root);
}

}  // namespace

void CRatingFolderTitles::Apply(CDB& db, CTesmarinMediaTreeView* tree) {
    // Must come before the loop, which reads the names this call reloads.
    if (CDBConfig* config = CDBConfig::GetDB(false, false)) config->LoadParentalRatings();
    for (int level = 1; level <= 7; ++level) {
        const std::string name = CDBFuncs::GetParentalRatingName(level);
        db.SetParentalFolderTitle(level, name);
        if (tree) RenameInTree(*tree, level, name);
    }
}
