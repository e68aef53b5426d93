#pragma once
// The device list of the transcode dialogs: "<select device>" first, then every
// stored renderer as "<name>: <address>", its definition attached. The name is
// the definition's when the user's name is empty or only differs in case.
#include <memory>
#include <string>
#include <vector>

class CDBDevice;
class CDevices;

struct CTranscodeListEntry {
    std::string text;
    std::string id;      // a format or codec id of the definition
    long long data = 0;  // a row id or a handling number
};

// A drop-down list of a transcode dialog: its entries, the selected one (-1 none)
// and whether it can be used.
struct CTranscodeList {
    std::vector<CTranscodeListEntry> entries;
    int selected = -1;
    bool enabled = true;
    const CTranscodeListEntry* Selected() const {
        return selected >= 0 && selected < static_cast<int>(entries.size()) ? &entries[static_cast<size_t>(selected)]
                                                                            : nullptr;
    }
};

class CTranscodeDeviceEntries {
public:
    // Reads the Devices rows of the calling thread's configuration connection.
    static std::vector<std::unique_ptr<CDBDevice>> ReadDevices(const CDevices* definitions);
    static std::vector<CTranscodeListEntry> Entries(const std::vector<std::unique_ptr<CDBDevice>>& devices);
    // The entry of the preselected id, else 0.
    static int Preselected(const std::vector<CTranscodeListEntry>& entries, long long id);
};
