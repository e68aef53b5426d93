#pragma once
// Protocol infos as renderers list them in SinkProtocolInfo and servers write
// them on resources: "protocol:network:contentFormat:additionalInfo". Sink
// lists come from the network, so parsing checks every field and caps lengths.

#include <string>
#include <vector>

#include "platform/upnp/DidlObject.h"

namespace tsm::upnp {

// Longest protocol info and longest list that are read; longer ones are refused.
constexpr std::size_t kMaxProtocolInfoLength = 1024;
constexpr std::size_t kMaxProtocolInfoListLength = 256 * 1024;

// False unless the text has four fields, a protocol, a network and a content
// format, and no control characters.
bool ParseProtocolInfo(const std::string& text, ProtocolInfo& info);

// The entries of a comma-separated list, trimmed; "\," inside an entry is a
// comma of its fourth field. Empty for a list over the cap.
std::vector<std::string> SplitProtocolInfoList(const std::string& list);

// The value of one "NAME=value" parameter of the fourth field ("" when absent).
std::string GetProtocolInfoParameter(const ProtocolInfo& info, const std::string& name);

// Whether a renderer's sink accepts a resource, by the DLNA rules: protocol and
// network equal or "*", the same MIME type (parameters aside) or "*", and when
// the sink names a DLNA.ORG_PN profile, the resource has that profile.
bool ProtocolInfoMatches(const ProtocolInfo& sink, const ProtocolInfo& resource);

}  // namespace tsm::upnp
