#pragma once

#include <string>

namespace tsm::upnp {

// A random (version 4) UUID in its 36-character text form, without "uuid:".
std::string GenerateUuid();

}  // namespace tsm::upnp
