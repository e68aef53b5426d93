#pragma once
// The renderer threads' messages to the user in the program: each is posted to
// the interface thread and the thread goes on at once. The error dialog is owned
// by the main window; the file state reaches the play-queue view and the progress
// the devices view, when they exist.

#include "desktop/Remote/RemotePlayerUi.h"

class CPostedRemotePlayerUi : public CRemotePlayerUi {
public:
    static CPostedRemotePlayerUi& Instance();
    void ShowError(int instructionId, int contentId) override;
    void SetFileState(int64_t fileID, int64_t deviceID, int state) override;
    void SetProgress(int64_t deviceID, int stringId) override;
};
