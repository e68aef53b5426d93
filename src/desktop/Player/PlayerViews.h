#pragma once
// Where the two views of the remote-player pane are while they exist: each
// registers itself when made and is gone with its window, so that the renderer
// threads' posts and the other views' calls find nothing after it closed.
// Used on the interface thread only.

class CTesmarinMediaPlayerDevicesView;
class CTesmarinMediaPlayerView;

class CPlayerViews {
public:
    static CTesmarinMediaPlayerDevicesView* Devices();
    static CTesmarinMediaPlayerView* Queue();
    static void SetDevices(CTesmarinMediaPlayerDevicesView* view);
    static void SetQueue(CTesmarinMediaPlayerView* view);
};
