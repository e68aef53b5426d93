#include "desktop/Player/PostedRemotePlayerUi.h"

#include <QApplication>
#include <QMetaObject>

#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Player/PlayerViews.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Widgets/DialogService.h"

CPostedRemotePlayerUi& CPostedRemotePlayerUi::Instance() {
    static CPostedRemotePlayerUi ui;
    return ui;
}

void CPostedRemotePlayerUi::ShowError(int instructionId, int contentId) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [instructionId, contentId] {
            const auto refusal = tsm::dialogs::OkResult::Refused(static_cast<unsigned>(instructionId),
                                                                 CMsg(static_cast<unsigned>(contentId)).Text());
            CTesmarinMediaApp* application = CTesmarinMediaApp::Get();
            QWidget* owner = application && application->MainWindow() ? application->MainWindow()->Widget() : nullptr;
            CDialogService::Instance().ShowTaskDialog(owner, tsm::dialogs::RefusalSpec(refusal));
        },
        Qt::QueuedConnection);
}

void CPostedRemotePlayerUi::SetFileState(int64_t fileID, int64_t deviceID, int state) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [fileID, deviceID, state] {
            if (CTesmarinMediaPlayerView* queue = CPlayerViews::Queue()) queue->SetFileState(fileID, deviceID, state);
        },
        Qt::QueuedConnection);
}

void CPostedRemotePlayerUi::SetProgress(int64_t deviceID, int stringId) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [deviceID, stringId] {
            if (CTesmarinMediaPlayerDevicesView* devices = CPlayerViews::Devices())
                devices->SetProgress(deviceID, stringId);
        },
        Qt::QueuedConnection);
}
