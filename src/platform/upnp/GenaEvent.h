#pragma once
// The bodies of GENA event notifications: the property set a device sends, and
// the AVTransport/RenderingControl "LastChange" document a control point
// unpacks into single variables.

#include <string>
#include <vector>

#include "platform/upnp/StateVariable.h"

namespace tsm::upnp {

// "Second-300" -> 300, at most maximum; "infinite", nothing or nonsense -> fallback.
int ParseGenaTimeout(const std::string& header, int fallback, int maximum);

std::string BuildPropertySet(const std::vector<StateVariable>& variables);

// Name and value of each property; false for a body that is no property set.
bool ParsePropertySet(const std::string& body, std::vector<StateVariable>& variables);

// <Event><InstanceID val="0"><TransportState val="PLAYING"/>...</InstanceID></Event>
// -> TransportState = PLAYING, ... (the variables of the first instance, which
// is the only one renderers use). False when the text is no such document.
bool UnpackLastChange(const std::string& lastChange, std::vector<StateVariable>& variables);

}  // namespace tsm::upnp
