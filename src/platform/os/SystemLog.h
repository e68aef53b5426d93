#pragma once
// The system's event log: syslog(3) under the ident "TesmarinMediaServer", which
// journald keeps with the service's other output. Tests put a sink in its place.

#include <functional>
#include <string>

namespace tsm::os {

class SystemLog {
public:
    enum class Kind { kError, kInformation };
    using Sink = std::function<void(Kind, const std::string&)>;

    static constexpr const char* kIdent = "TesmarinMediaServer";

    static void Write(Kind kind, const std::string& message);
    // Null brings syslog back.
    static void SetSinkForTesting(Sink sink);
};

}  // namespace tsm::os
