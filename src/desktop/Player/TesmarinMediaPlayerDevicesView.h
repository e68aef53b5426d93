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

#include "desktop/App/RendererSelection.h"
#include "desktop/Report/DevicesModel.h"

class CDBDevice;
class CDevices;
class CRemotePlayerLink;
class CRemotePlayerMap;
class CTesmarinMediaPlayerView;
class CThreadRemotePlayer;
class CControlDevicePlay;
class CControlDevicePause;
class CControlDeviceMute;
class QTableView;
class QToolBar;
struct CmdUI;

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

    // The commands of the pane (the view's toolbar, the play queue's and the main menu's).
    void RunCommand(unsigned id);
    void UpdateCommand(unsigned id, CmdUI& ui) const;
    // A state entry (play, pause, mute) shows one command of its pair and is enabled
    // as that one is; it runs the command it shows.
    CmdUI EntryState(unsigned id) const;
    void RunShown(unsigned id);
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
    bool m_Loop;
    void* m_Handle = nullptr;
    std::map<long long, int> m_Progress;
    std::optional<Qt::SortOrder> m_SortOrder;
};
