#pragma once
// The media list: the sub-folders and files of the folder selected in the tree,
// 20 columns whose neighbouring cells merge into short descriptions, the column
// widths kept in the settings, a sort menu on the header, the Quick Filter, the
// description line under each row on request, and rows dragged out to the tree.

#include <QTableView>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "desktop/Base/CommandIds.h"
#include "desktop/Base/DoubleClickAction.h"
#include "desktop/Library/MediaListDescriptions.h"

class CDBItemFolder;
class CMediaListDelegate;
class CMediaListModel;
class CMediaListSelection;
class CTesmarinMediaTreeView;
class CThumbnailCache;
class QLineEdit;
class QTimer;

class CTesmarinMediaView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kColumns = CMediaListDescriptions::kColumns;
    // Commands of the sort menu on the header.
    enum SortCommand : unsigned {
        kSortAscending = CommandId::kSortAscending,
        kSortDescending = CommandId::kSortDescending,
        kNoSort = CommandId::kNoSort
    };
    // Minimum height of a row (the descriptions' MinHeight and the thumbnail).
    static constexpr int kRowHeight = 58;
    static constexpr int kPreviewHeight = 18;

    explicit CTesmarinMediaView(QWidget* parent = nullptr);
    ~CTesmarinMediaView() override;

    void SetTreeView(CTesmarinMediaTreeView* tree) { m_Tree = tree; }
    // Text typed there filters the rows.
    void AttachQuickFilter(QLineEdit* edit);

    // Shows the children of the folder; null asks the tree for its selected folder.
    void PopulateView(const CDBItemFolder* folder);
    void ResetColumnWidths();
    // The header reads its captions again (the interface language changed).
    void UpdateColumnCaptions();
    const std::array<int, kColumns>& ColumnWidths() const { return m_ColumnWidths; }

    void OnShowDescriptions();
    bool ShowDescriptions() const { return m_ShowDescriptions; }
    // A command of the header's sort menu for a column.
    void OnSortCommand(int column, unsigned command);
    void OnReportDblClick(int row);
    // Properties and File Information on the one selected file row.
    void OnProperties();
    void OnFileInformation();
    bool SingleFileSelected() const;
    // Keeps and restores the selected files across a refill.
    void SaveSelection();
    void RestoreSelection();
    // Starts a drag of the selected rows; false when a row refuses it.
    bool BeginDrag();
    const std::vector<long long>& DraggedFiles() const { return m_DraggedFiles; }
    const std::vector<long long>& DraggedFolders() const { return m_DraggedFolders; }
    long long DragSourceFolder() const { return m_DragSourceFolder; }
    // Told when a row drag starts and how it ended (the tree's drag timer, and a move
    // taking the files out of their folder).
    std::function<void()> dragStarted;
    std::function<void(Qt::DropAction)> dragEnded;

    CMediaListModel* Model() const { return m_Model; }
    // What the commands' rules read of the selected rows, read once for all of them.
    const CMediaListSelection& Selected() const { return *m_Selected; }
    CMediaListDelegate* Delegate() const { return m_Delegate; }

    // What a double click on a plain file runs (play, queue or transcode it); the
    // playback commands come with their own work.
    using FileAction = std::function<void(DoubleClickAction action, long long fileID)>;
    void SetFileAction(FileAction action) { m_FileAction = std::move(action); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void LoadColumnWidths();
    void ApplyColumnWidths();
    void OnColumnResized(int column, int oldWidth, int newWidth);
    void OnHeaderMenu(const QPoint& pos);
    void SelectRow(int row, bool focus);
    void UpdateRowHeights();
    // While the list waits for input: the details and captions of the rows next to
    // those shown, so that a scroll only copies them in.
    void PrepareRowsAhead();

    CMediaListModel* m_Model;
    std::unique_ptr<CMediaListSelection> m_Selected;
    CMediaListDelegate* m_Delegate = nullptr;
    CThumbnailCache* m_Thumbnails;
    CTesmarinMediaTreeView* m_Tree = nullptr;
    std::array<int, kColumns> m_ColumnWidths{};
    bool m_ShowDescriptions = false;
    bool m_Applying = false;
    std::vector<long long> m_DraggedFiles, m_DraggedFolders, m_SavedSelection;
    long long m_DragSourceFolder = 0;
    QTimer* m_SaveWidths;
    QTimer* m_PrepareAhead;
    FileAction m_FileAction;
};
