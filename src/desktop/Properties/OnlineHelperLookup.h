#pragma once
// The Online Metadata page's lookup through the library's online client: it holds
// the last answer and its results until the next search.
#include "core/Library/Online/OnlineMetadataHelper.h"
#include "desktop/Properties/OnlineLookup.h"

namespace tsm::upnp {
class TaskManager;
}

class COnlineHelperLookup : public IOnlineLookup {
public:
    explicit COnlineHelperLookup(tsm::upnp::TaskManager* tasks) : m_Tasks(tasks) {}

    bool Search(int source, const std::string& title, bool& answered) override;
    int Count(int source) override;
    COnlineMetadataHelperData* Fetch(int source, int n, bool forApply,
                                     const std::vector<std::string>& languages) override;

private:
    tsm::upnp::TaskManager* m_Tasks;
    COnlineMetadataHelper m_Helper;
};
