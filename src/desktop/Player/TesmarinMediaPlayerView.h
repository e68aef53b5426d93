#pragma once
// The lower half of the remote-player pane: the play queue of the renderer
// selected above, in queue order, the playing entry in green. Entries are
// removed, cleared, moved up and down and shuffled here; a double click plays
// an entry; the playback commands go to the devices view.

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <list>
#include <utility>
#include <vector>

#include "desktop/App/PlayQueuePane.h"
#include "desktop/Player/PlayQueueModel.h"

class CTesmarinMediaPlayerDevicesView;
class QAction;
class QTableView;
class QToolBar;
struct CmdUI;

class CTesmarinMediaPlayerView : public QWidget, public IPlayQueuePane {
    Q_OBJECT
public:
    static constexpr std::array<int, CPlayQueueModel::kColumns> kDefaultWidths{16, 170, 70, 60, 80, 80, 110};

    // The queue of the renderers selected in `devices`, which runs its playback commands.
    explicit CTesmarinMediaPlayerView(CTesmarinMediaPlayerDevicesView* devices, QWidget* parent = nullptr);
    ~CTesmarinMediaPlayerView() override;

    void PopulateView() override;
    // CDBRemotePlayerFile::kPlaying: that file plays (the first row of it); every other row shows none.
    void SetFileState(long long fileID, long long deviceID, int state);
    int ClearFileStates();
    // The first row of that file, or -1.
    int FindRecordByFileID(long long fileID) const;
    void ResetColumnWidths();
    void ReloadColumnCaptions() { m_Model.ReloadCaptions(); }
    int GetRowCount() const { return m_Model.rowCount(); }

    // The queue's commands, each by its name (the frame adds them to the window's router).
    // They act on the queues of the renderers selected above.
    void RemoveSelected();
    bool CanRemove() const;
    // Every row; each renderer stops once its queue is empty.
    void Clear();
    bool CanClear() const;
    void MoveUp() { Move(true); }
    void MoveDown() { Move(false); }
    // Some rows selected, not all.
    bool CanMove() const;
    void Shuffle();
    bool CanShuffle() const;

    QTableView* Table() const { return m_Table; }
    const CPlayQueueModel& Model() const { return m_Model; }
    QToolBar* ToolBar() const { return m_ToolBar; }
    void UpdateToolBar();
    int ColumnWidth(int column) const { return m_Widths[static_cast<size_t>(column)]; }

signals:
    // What the queue commands' rules follow changed: the rows or the selection.
    void CommandStateChanged();

protected:
    bool event(QEvent* event) override;

private:
    std::vector<int> SelectedRows() const;
    std::list<long long> SelectedDevices() const;
    void Move(bool up);
    void ApplyWidths();
    // Adds the selected renderers' queue entries.
    void Fill();
    void ShowCommandState();
    using Handler = std::function<void()>;
    using Rule = std::function<void(CmdUI&)>;
    // An entry of the toolbar or the context menu: its command's icon and prompt, run by `run`.
    QAction* Entry(unsigned id, QObject* parent, Handler run);
    // The entries this view shows of the devices view's commands: disabled without it.
    Handler OnDevices(void (CTesmarinMediaPlayerDevicesView::*run)());
    Rule OfDevices(void (CTesmarinMediaPlayerDevicesView::*rule)(CmdUI&) const) const;
    Rule OfDevices(bool (CTesmarinMediaPlayerDevicesView::*rule)() const) const;
    Rule Own(bool (CTesmarinMediaPlayerView::*rule)() const) const;

    QPointer<CTesmarinMediaPlayerDevicesView> m_Devices;
    CPlayQueueModel m_Model;
    QTableView* m_Table;
    QToolBar* m_ToolBar;
    // The toolbar's entries with their rules.
    std::vector<std::pair<QAction*, Rule>> m_ToolBarRules;
    std::array<int, CPlayQueueModel::kColumns> m_Widths = kDefaultWidths;
    bool m_Applying = false;
};
