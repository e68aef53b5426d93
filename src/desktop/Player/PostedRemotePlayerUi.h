#pragma once
// The renderer threads' messages to the user in the program: each is posted to
// the interface thread and the thread goes on at once. The error dialog is owned
// by the main window; the file state reaches the play-queue view, the progress and
// the state changes the devices view, of the pane the window shows them in.

#include <QPointer>

#include "desktop/Remote/RemotePlayerUi.h"

class CTesmarinMediaPlayerDevicesView;
class CTesmarinMediaPlayerView;

class CPostedRemotePlayerUi : public CRemotePlayerUi {
public:
    static CPostedRemotePlayerUi& Instance();
    // The views the messages reach; the window that makes them hands them here.
    // Interface thread only.
    void ShowIn(CTesmarinMediaPlayerDevicesView* devices, CTesmarinMediaPlayerView* queue);

    void ShowError(int instructionId, int contentId) override;
    void SetFileState(int64_t fileID, int64_t deviceID, int state) override;
    void SetProgress(int64_t deviceID, int stringId) override;
    void StateChanged(int64_t deviceID) override;

private:
    // Read and written on the interface thread only (in the posted calls).
    QPointer<CTesmarinMediaPlayerDevicesView> m_Devices;
    QPointer<CTesmarinMediaPlayerView> m_Queue;
};
