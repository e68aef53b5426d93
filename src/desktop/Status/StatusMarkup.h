#pragma once
// The four texts of the status pane and the titles of its groups, as markup for
// the rich-text converter. Every path, title, device name and address, and the
// container and codec names of the transcodes, is escaped before it is inserted.

#include <string>

#include "desktop/Status/StatusSnapshot.h"
#include "platform/runtime/OleDateTime.h"

class CStatusMarkup {
public:
    static std::string GroupHeader(const std::string& title);
    // `serviceStatus` as the service query gives it (4 running, 1 stopped, 2 and 3
    // pending, anything else unknown); the logging flag of the program and whether
    // log output is active now.
    static std::string System(const StatusSnapshot& snapshot, int serviceStatus, bool loggingFlag, bool loggingActive);
    static std::string Files(const StatusSnapshot& snapshot);
    // Player names and addresses come from the snapshot's device rows.
    static std::string Streaming(const StatusSnapshot& snapshot, const tsm::OleDateTime& now);
    static std::string Transcoding(const StatusSnapshot& snapshot);

    static std::string Escaped(std::string text);
};
