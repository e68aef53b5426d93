#pragma once
// The program's one link from the renderers' playback threads to the media
// controller of the running UPnP engine (none before its start and after its stop).

class CRemotePlayerLink;

CRemotePlayerLink* ProgramPlayerLink();
