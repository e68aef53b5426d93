#pragma once
// The two views of the remote-player pane as this pane's own classes, found in the
// application's pane registry (each registers itself when made and is gone with
// its window). Used on the interface thread only.

class CTesmarinMediaPlayerDevicesView;
class CTesmarinMediaPlayerView;

class CPlayerViews {
public:
    static CTesmarinMediaPlayerDevicesView* Devices();
    static CTesmarinMediaPlayerView* Queue();
    static void SetDevices(CTesmarinMediaPlayerDevicesView* view);
    static void SetQueue(CTesmarinMediaPlayerView* view);
};
