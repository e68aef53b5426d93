#pragma once
// The desktop program's pieces of the shared library, in the desktop's start
// order (the nine library threads, the UPnP engine, the renderer listener) and
// its stop order, joined to the same ordered start and stop the server uses.

class CTesmarinMediaApp;
class CTesmarinMediaServer;

namespace tsm::desktop {

void AddDesktopParts(CTesmarinMediaServer& pieces, CTesmarinMediaApp& app);

}  // namespace tsm::desktop
