#pragma once
// The pieces of the running server that exist so far, each in its place of the
// start and stop orders. Pieces built later join here.

class CTesmarinMediaServer;

namespace tsm::server {

void AddStandardParts(CTesmarinMediaServer& server);
// The device profiles and the worker threads (ServerThreadParts.cpp).
void AddThreadParts(CTesmarinMediaServer& server);
// The control point, the media-server devices and the UPnP engine (ServerNetworkParts.cpp).
void AddNetworkParts(CTesmarinMediaServer& server);

}  // namespace tsm::server
