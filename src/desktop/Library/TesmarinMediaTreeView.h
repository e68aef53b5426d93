#pragma once
// The folder tree (pane 201): every folder of the library under its root, kept
// equal to the library by the start-up fill, the update rows other threads write
// (FoldersToProcess) and the calls of the other views. The selected folder is the
// one the media list shows; every selection is appended to the Back history.

#include <QTreeView>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "desktop/Library/FolderTreeModel.h"

class CDB;
class CDBFolderToProcess;
class CTesmarinMediaView;

class CTesmarinMediaTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit CTesmarinMediaTreeView(QWidget* parent = nullptr);
    ~CTesmarinMediaTreeView() override;

    // Where the start-up progress goes (the splash window's status).
    void SetProgress(std::function<void(const QString&)> progress) { m_Progress = std::move(progress); }
    void SetMediaView(CTesmarinMediaView* view) { m_MediaView = view; }

    // Fills the tree from the library; false (after its error box) when it cannot.
    bool InitialPopulate();
    // Applies the update rows other threads wrote.
    void OnMsgUpdateFolders();
    // Makes the media list show the selected folder again.
    void OnRefreshView();

    CFolderTreeItem* FindItem(long long folderID) const { return m_Model->Find(folderID); }
    // Counts the selected folder's sub-folders and files in the library again
    // (they change while the folder is shown, as a scan adds to it): true when they
    // changed since the list last showed the folder or since the last look, so that
    // the list, and with it the counts it gives the folder, is filled again.
    bool SelectedFolderChangedInLibrary();
    CFolderTreeItem* GetSelectedFolderItem() const;
    CFolderTreeItem* AddFolderItem(std::unique_ptr<CDBItemFolder> folder, CFolderTreeItem* parent, bool startUp);
    void UpdateItem(CFolderTreeItem* node);
    // Takes a folder's title and picture again from the library (a rename elsewhere).
    void RereadItem(long long folderID);
    void SetFolderItemCounts(long long folderID, int folders, int files);
    void SelectFolder(long long folderID);
    void DeleteFolderItem(CFolderTreeItem* node, bool deleteRow, bool deleteFilesOnlyHere, bool deleteAllFiles);
    void RefreshGeneratedFolderCounts();

    // Navigation.
    void Back();
    bool CanBack() const { return m_History.size() > 1; }
    void Up();
    bool CanUp() const;
    const std::vector<long long>& History() const { return m_History; }

    // The context menu of the selected folder's kind (a MenuId), 0 for none.
    unsigned ContextMenuId() const;
    CFolderTreeModel* Model() const { return m_Model; }

    static bool CompareBySortTitle(const CFolderTreeItem& a, const CFolderTreeItem& b);
    static bool CompareByFolderOrder(const CFolderTreeItem& a, const CFolderTreeItem& b);

signals:
    // The menu of that id is wanted at a screen position (its commands belong to the tree).
    void ContextMenuRequested(unsigned menuId, const QPoint& globalPos);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void PopulateChildren(CFolderTreeItem* node, std::map<long long, CDBItemFolderList>& tree);
    // `touchLibrary` tells for each node whether the library's rows are deleted too.
    void DeleteFolderItem(CFolderTreeItem* node, bool deleteRow, bool deleteFilesOnlyHere, bool deleteAllFiles,
                          const std::function<bool(const CFolderTreeItem&)>& touchLibrary);
    // A removal notice of the update rows (type 2).
    void RemoveGoneFolder(const CDBFolderToProcess& notice, CDB& db);
    void OnItemExpanding(const QModelIndex& index);
    void ShowProgress(bool force);

    CFolderTreeModel* m_Model;
    CTesmarinMediaView* m_MediaView = nullptr;
    std::function<void(const QString&)> m_Progress;
    std::vector<long long> m_History;
    // The selected folder's counts in the library when last looked at.
    struct LibraryCounts {
        long long folderID = 0;
        int folders = 0;
        int files = 0;
    } m_LibraryCounts;
    int m_Total = 0;
    int m_Inserted = 0;
    long long m_LastProgressMs = -1000;
};
