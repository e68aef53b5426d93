#pragma once
// The delete of the library's folders and files, from the folder tree and from the
// media list alike: the question each view asks, what its answer takes, and the
// delete itself in one transaction. Only library rows go; no file on disk is touched.

#include <cstddef>
#include <vector>

#include "desktop/Widgets/TaskDialogContent.h"

class CDB;
class CTesmarinMediaTreeView;
class CThreadWatchFolders;

class CLibraryDelete {
public:
    // The answers of the delete questions: what goes from the library.
    enum Answer : int {
        kFolders = 101,
        kFoldersAndFiles = 102,
        kFiles = 103,
        kTakeFilesFromFolder = 104,  // the files stay in the library, out of the folder shown
    };
    // The tree's question about its folder.
    static TaskDialogContent TreeQuestion();
    // The list's question about its selected folder and file rows.
    static TaskDialogContent ListQuestion(size_t folders, size_t files);

    explicit CLibraryDelete(int answer) : m_Answer(answer) {}
    // False for Cancel (or a closed question): nothing goes.
    bool Chosen() const { return m_Answer >= kFolders && m_Answer <= kTakeFilesFromFolder; }

    // Deletes what the answer takes of `folders` (with the tree's nodes below them) and
    // `files`; files taken out of a folder leave `shownFolder` only. The folder walks
    // are woken when a folder went, so that a disk folder's watch forgets it.
    void Run(CDB& db, CTesmarinMediaTreeView* tree, const std::vector<long long>& folders,
             const std::vector<long long>& files, long long shownFolder, CThreadWatchFolders* watch) const;

private:
    int m_Answer;
};
