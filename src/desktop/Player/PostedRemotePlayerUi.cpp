/*
 * Turns calls from renderer threads into queued calls on the interface thread. Each method copies
 * its plain arguments into a lambda and returns at once; the views are looked at only when that
 * lambda runs, so ShowIn may change them in between.
 */
#include "desktop/Player/PostedRemotePlayerUi.h"

#include <QApplication>
#include <QMetaObject>

#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/Msg.h"
#include "desktop/Dialogs/OkResult.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"
#include "desktop/Widgets/DialogService.h"

namespace {

// Runs `call` on the interface thread; without an application nothing shows it.
template <class Call>
void OnInterfaceThread(Call call) {
    // The application object is the context, so the call runs in its thread. The queued connection
    // defers it even when the caller is already on that thread, and a caller cannot rely on its
    // effect after returning.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

}  // namespace

CPostedRemotePlayerUi& CPostedRemotePlayerUi::Instance() {
    static CPostedRemotePlayerUi ui;
    return ui;
}

void CPostedRemotePlayerUi::ShowIn(CTesmarinMediaPlayerDevicesView* devices, CTesmarinMediaPlayerView* queue) {
    m_Devices = devices;
    m_Queue = queue;
}

void CPostedRemotePlayerUi::ShowError(int instructionId, int contentId) {
    OnInterfaceThread([instructionId, contentId] {
        // The text is looked up when the dialog is about to show, not on the renderer's thread.
        const auto refusal = tsm::dialogs::OkResult::Refused(static_cast<unsigned>(instructionId),
                                                             CMsg(static_cast<unsigned>(contentId)).Text());
        CTesmarinMediaApp* application = CTesmarinMediaApp::Get();
        QWidget* owner = application && application->MainWindow() ? application->MainWindow()->Widget() : nullptr;
        CDialogService::Instance().ShowTaskDialog(owner, tsm::dialogs::RefusalSpec(refusal));
    });
}

void CPostedRemotePlayerUi::SetFileState(int64_t fileID, int64_t deviceID, int state) {
    OnInterfaceThread([this, fileID, deviceID, state] {
        // The view can be destroyed between posting and running; the QPointer is null then and the
        // message is dropped.
        if (m_Queue) m_Queue->SetFileState(fileID, deviceID, state);
    });
}

void CPostedRemotePlayerUi::SetProgress(int64_t deviceID, int stringId) {
    OnInterfaceThread([this, deviceID, stringId] {
        if (m_Devices) m_Devices->SetProgress(deviceID, stringId);
    });
}

void CPostedRemotePlayerUi::StateChanged(int64_t deviceID) {
    OnInterfaceThread([this, deviceID] {
        if (m_Devices) m_Devices->RendererStateChanged(deviceID);
    });
}
