#pragma once
// The pieces of the running server that exist so far, each in its place of the
// start and stop orders. Pieces built later join here.

class CTesmarinMediaServer;

namespace tsm::server {

void AddStandardParts(CTesmarinMediaServer& server);

}  // namespace tsm::server
