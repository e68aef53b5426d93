#pragma once
// The seam through which every piece of the running server joins its start and
// stop: a piece (databases, device profiles, a worker thread, the renderer
// listener, the UPnP engine and its devices ...) derives from CServerPart and is
// added to the server with its place in both orders. Start brings the pieces up
// by their start places; Stop, and a start that fails half-way, take down the
// pieces that came up, by their stop places.

#include <memory>

class CServerPart {
public:
    virtual ~CServerPart() = default;
    // A short name for the log ("file queue thread").
    virtual const char* Name() const = 0;
    // False when the piece could not come up; it logs its own SEVERE message.
    virtual bool Start() = 0;
    // Called only after a successful Start, on the thread that started it.
    virtual void Stop() = 0;
};

// A piece's places: lower numbers go first. The numbers follow the start steps and
// the stop steps of the server, so a piece added later slots in between.
struct ServerPartPlace {
    int start;
    int stop;
};

namespace tsm::server::place {
// Start: databases 20 and 30, device profiles 40, the nine worker threads 51 to 59,
// the listener 60, configuration 70, picture library 80, user agent 90, network
// interfaces and control point 110 and 120, media-server devices 130, UPnP engine
// 150, pending update ids 160, the idle heap trim 170.
// Stop: the idle heap trim 5, online queue 10, transcoding-folder size 20, streaming status 30,
// transcoders 40, folder watching 50, folder processing 60, event watcher 70, file
// queue 80, listener 90, UPnP engine 100 (then its media-server devices 101 and its
// control point 102 are let go), processing states 110, criteria queue 120,
// device profiles 130, picture library 140, database connections 150.
inline constexpr ServerPartPlace kMainDatabase{20, 150};
inline constexpr ServerPartPlace kHelperDatabase{30, 110};
inline constexpr ServerPartPlace kDeviceProfiles{40, 130};
inline constexpr ServerPartPlace kCriteriaQueue{51, 120};
inline constexpr ServerPartPlace kTranscoders{52, 40};
inline constexpr ServerPartPlace kFileQueue{53, 80};
inline constexpr ServerPartPlace kEventWatcher{54, 70};
inline constexpr ServerPartPlace kFolderProcessing{55, 60};
inline constexpr ServerPartPlace kFolderWatching{56, 50};
inline constexpr ServerPartPlace kStreamingStatus{57, 30};
inline constexpr ServerPartPlace kTranscodingFolderSize{58, 20};
inline constexpr ServerPartPlace kOnlineQueue{59, 10};
inline constexpr ServerPartPlace kListener{60, 90};
inline constexpr ServerPartPlace kConfiguration{70, 150};
inline constexpr ServerPartPlace kPictureLibrary{80, 140};
inline constexpr ServerPartPlace kUserAgent{90, 150};
inline constexpr ServerPartPlace kControlPoint{120, 102};
inline constexpr ServerPartPlace kMediaServers{130, 101};
inline constexpr ServerPartPlace kUpnpEngine{150, 100};
inline constexpr ServerPartPlace kUpdateIds{160, 150};
inline constexpr ServerPartPlace kHeapTrim{170, 5};
}  // namespace tsm::server::place
