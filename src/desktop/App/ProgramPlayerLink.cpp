/*
 * Creates the link on the first call; its function looks the controller up afresh each time and
 * gives null without an application object.
 */
#include "desktop/App/ProgramPlayerLink.h"

#include "desktop/App/TesmarinMediaApp.h"
#include "desktop/Remote/ControllerPlayerLink.h"

CRemotePlayerLink* ProgramPlayerLink() {
    static CControllerPlayerLink link(
        [] { return CTesmarinMediaApp::Get() ? CTesmarinMediaApp::Get()->GetMediaController() : nullptr; });
    return &link;
}
