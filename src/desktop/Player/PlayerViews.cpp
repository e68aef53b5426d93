/*
 * Gives typed access to the two player views by storing and finding them under fixed pane keys, so
 * that the key and class of each view are paired in this one place.
 */
#include "desktop/Player/PlayerViews.h"

#include "desktop/App/PaneRegistry.h"
#include "desktop/Player/TesmarinMediaPlayerDevicesView.h"
#include "desktop/Player/TesmarinMediaPlayerView.h"

using Pane = CPaneRegistry::Pane;

CTesmarinMediaPlayerDevicesView* CPlayerViews::Devices() {
    return CPaneRegistry::Find<CTesmarinMediaPlayerDevicesView>(Pane::PlayerDevices);
}
CTesmarinMediaPlayerView* CPlayerViews::Queue() {
    return CPaneRegistry::Find<CTesmarinMediaPlayerView>(Pane::PlayerQueue);
}
void CPlayerViews::SetDevices(CTesmarinMediaPlayerDevicesView* view) {
    CPaneRegistry::Register(Pane::PlayerDevices, view);
}
void CPlayerViews::SetQueue(CTesmarinMediaPlayerView* view) { CPaneRegistry::Register(Pane::PlayerQueue, view); }
