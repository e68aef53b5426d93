#pragma once
// The upper half of the remote-player pane: the renderers on the network that
// have a Devices row, one row each (picture and caption), with the playback
// commands for the selected one. Listing a renderer starts its playback thread
// (kept in the application's map). The selection is one row; it survives a
// refill by the renderer's UUID, and a change refills the play queue below.
// Its commands follow the selected renderer's state as its thread reports it.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/App/RendererSelection.h"
#include "desktop/Base/CmdUI.h"
#include "desktop/Remote/ThreadRemotePlayer.h"
#include "desktop/Report/DevicesModel.h"

class CDBDevice;
class CDevices;
class CRemotePlayerLink;
class CRemotePlayerMap;
class CTesmarinMediaPlayerView;
class CControlDevicePlay;
class CControlDevicePause;
class CControlDeviceMute;
class QAction;
class QTableView;
class QToolBar;

class CTesmarinMediaPlayerDevicesView : public QWidget, public IRendererSelection {
    Q_OBJECT
public:
    struct Hooks {
        std::function<CRemotePlayerLink*()> link;
        std::function<CRemotePlayerMap*()> players;
        std::function<CDevices*()> devices;
        // Makes the (not yet started) thread of a device.
        std::function<std::unique_ptr<CThreadRemotePlayer>(long long deviceID)> makePlayer;
    };
    // The application's link, map and definitions.
    static Hooks ProgramHooks();

    explicit CTesmarinMediaPlayerDevicesView(Hooks hooks, QWidget* parent = nullptr);
    ~CTesmarinMediaPlayerDevicesView() override;

    void* Handle() const { return m_Handle; }
    // The play queue below, refilled with the selection; Start Playback needs a queue.
    void SetQueue(CTesmarinMediaPlayerView* queue);
    void PopulateView();
    void GetSelectedDeviceIDs(std::list<long long>& ids) const override;
    // 0: the queue's next entry.
    void StartPlayback(long long fileID);
    void StopDevice(long long deviceID);
    // The row of that renderer, or -1.
    int FindDeviceRecord(const std::string& uuid) const;
    static std::string GetDeviceMarkup(const CDBDevice& device);
    // What the device's thread waits for (a string id; 0 for nothing), shown in its row.
    void SetProgress(long long deviceID, int stringId);
    int GetProgress(long long deviceID) const;

    // The pane's commands, each by its name: the frame adds them to the window's
    // router, the play queue's toolbar and menu pass theirs on here. A handler acts
    // on the selected renderer (Stop All on every listed one).
    void Start();
    void Stop();
    void Pause();
    void Resume();
    void Mute();
    void Unmute();
    void Previous();
    void Next();
    void StopAll();
    void ToggleLoop();
    void Refresh() { PopulateView(); }
    // Each rule's `state` says which command of its pair an entry shows (true: Start,
    // Pause, Mute); without a selected renderer the entries keep what they show.
    void StartState(CmdUI& ui) const;
    void StopState(CmdUI& ui) const;
    void PauseState(CmdUI& ui) const;
    void ResumeState(CmdUI& ui) const;
    void MuteState(CmdUI& ui) const;  // Mute and Unmute
    bool CanSkip() const;             // Previous and Next
    bool CanStopAll() const;
    void LoopState(CmdUI& ui) const;
    using Handler = void (CTesmarinMediaPlayerDevicesView::*)();
    using Rule = void (CTesmarinMediaPlayerDevicesView::*)(CmdUI&) const;
    // One command of the pane: what it does and when.
    struct Side {
        Handler run;
        Rule rule;
    };
    // The state entries (menu and toolbar): an entry shows the command of its pair
    // that its own command's rule names, is enabled as that one is, and runs it.
    void PlayEntry();
    void PlayEntryState(CmdUI& ui) const;
    void StopEntry();
    void StopEntryState(CmdUI& ui) const;
    void PauseEntry();  // Pause and Resume: their rules name one state
    void PauseEntryState(CmdUI& ui) const;
    void MuteEntry();  // Mute and Unmute
    void MuteEntryState(CmdUI& ui) const;
    bool IsLooping() const { return m_Loop; }
    // The thread of the selected row, or null.
    CThreadRemotePlayer* SelectedPlayer() const;

    QTableView* Table() const { return m_Table; }
    const CDevicesModel& Model() const { return m_Model; }
    QToolBar* ToolBar() const { return m_ToolBar; }
    // After a language switch: the rows again, the state entries' texts in the new language.
    void Retranslate();
    // The toolbar's entries follow the selected renderer.
    void UpdateToolBar();
    // A renderer's thread saw its state change (posted to the interface thread).
    void RendererStateChanged(long long deviceID);

signals:
    void SelectionChanged();
    // What the commands' rules follow changed: selection, rows, a renderer's state, the loop.
    void CommandStateChanged();

protected:
    bool event(QEvent* event) override;

private:
    CThreadRemotePlayer* PlayerOf(long long deviceID) const;
    const CDBDevice* DeviceAt(int row) const;
    std::string RowMarkup(const CDBDevice& device) const;
    void ShowCommandState();
    // The selected renderer's thread is asked `request`, and the pane shows what it waits for.
    void Ask(CThreadRemotePlayer::Request request, long long fileID = 0);
    // The selected renderer's transport state (kOther: none selected).
    int SelectedState() const;
    // Runs the command of a state entry's pair that `own`'s state names (true:
    // `onTrue`); without a state, `own` itself.
    void RunEntry(const Side& own, const Side& onTrue, const Side& onFalse);
    CmdUI EntryState(const Side& own, const Side& onTrue, const Side& onFalse) const;
    void SkipState(CmdUI& ui) const { ui.enabled = CanSkip(); }
    // An entry of the pane's toolbar for `id`: a plain command (`onTrue` alone), or a
    // state entry that `show`s one command of its pair. As the Remote Player menu's entry of the
    // command it shows, it is enabled by that command's entry rule and runs that command.
    QAction* AddToolBarEntry(unsigned id, const Side& onTrue, const Side& onFalse,
                             std::function<void(bool state)> show = {});
    void ShowCaptions();
    // In the order the title's header chose, when it chose one.
    void SortRows();

    static constexpr int kTitleColumn = 1;
    Hooks m_Hooks;
    QPointer<CTesmarinMediaPlayerView> m_Queue;
    CDevicesModel m_Model;
    QTableView* m_Table;
    QToolBar* m_ToolBar;
    std::unique_ptr<CControlDevicePlay> m_Play;
    std::unique_ptr<CControlDevicePause> m_Pause;
    std::unique_ptr<CControlDeviceMute> m_Mute;
    struct ToolBarEntry {
        QAction* action;
        Side onTrue, onFalse;
        std::function<void(bool state)> show;
        bool showsTrue = true;
    };
    std::vector<ToolBarEntry> m_ToolBarEntries;
    bool m_Loop;
    void* m_Handle = nullptr;
    std::map<long long, int> m_Progress;
    std::optional<Qt::SortOrder> m_SortOrder;
};
