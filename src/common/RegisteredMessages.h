#pragma once
// The three notifications worker threads send to windows. They carry no data: a
// receiver rereads whatever it shows. The server program has no windows, so there
// the numbers exist but nothing is ever posted.

#include <string>

namespace tsm::msg {

// The number registered for a name: the same for the same name everywhere in the
// process, 0xC000 and up.
unsigned RegisterMessage(const std::string& name);

// What a program with windows installs to receive posted messages; without one,
// posting does nothing.
using PostHandler = void (*)(void* window, unsigned message);
void SetPostHandler(PostHandler handler);

// Posts to the window when it is not null.
void PostToWindow(void* window, unsigned message);

}  // namespace tsm::msg

inline const unsigned msgUpdateFolders = tsm::msg::RegisterMessage("TesmarinMediaServer_msgUpdateFolders");
inline const unsigned msgUpdateDevices = tsm::msg::RegisterMessage("TesmarinMediaServer_msgUpdateDevices");
inline const unsigned msgWelcomeDialog = tsm::msg::RegisterMessage("TesmarinMedia_msgWelcomeDialog");
inline const unsigned msgRendererStateChanged = tsm::msg::RegisterMessage("TesmarinMedia_msgRendererStateChanged");
