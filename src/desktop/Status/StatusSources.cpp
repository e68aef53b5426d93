/*
 * Binds the pane's sources to lambdas that look their object up at each call instead of keeping a
 * pointer. Without an application the logging flag is false and the device and file queue sources
 * give null.
 */
#include "desktop/Status/StatusSources.h"

#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Base/ServerRunState.h"
#include "platform/runtime/Log.h"

StatusSources StatusSources::FromApplication() {
    StatusSources sources;
    // CStatusReader calls this source and devices on its own thread.
    sources.serviceStatus = [] { return tsm::desktop::QueryServerRunState(); };
    sources.loggingFlag = [] {
        const CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
        return app && app->IsLoggingEnabled();
    };
    sources.loggingActive = [] { return tsm::log::LogManager::Instance().IsEnabled(); };
    sources.devices = []() -> CDevices* {
        const CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
        return app ? app->GetDevices() : nullptr;
    };
    sources.fileQueue = []() -> CThreadProcessFiles* {
        const CTesmarinMediaApp* app = CTesmarinMediaApp::Get();
        return app ? app->GetThreadProcessFiles() : nullptr;
    };
    sources.now = [] { return tsm::OleDateTime::GetCurrentTime(); };
    return sources;
}
