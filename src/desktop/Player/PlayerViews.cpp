#include "desktop/Player/PlayerViews.h"

#include <QPointer>

#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"

namespace {
QPointer<CTesmarinMediaPlayerDevicesView>& DevicesView() {
    static QPointer<CTesmarinMediaPlayerDevicesView> view;
    return view;
}
QPointer<CTesmarinMediaPlayerView>& QueueView() {
    static QPointer<CTesmarinMediaPlayerView> view;
    return view;
}
}  // namespace

CTesmarinMediaPlayerDevicesView* CPlayerViews::Devices() { return DevicesView().data(); }
CTesmarinMediaPlayerView* CPlayerViews::Queue() { return QueueView().data(); }
void CPlayerViews::SetDevices(CTesmarinMediaPlayerDevicesView* view) { DevicesView() = view; }
void CPlayerViews::SetQueue(CTesmarinMediaPlayerView* view) { QueueView() = view; }
