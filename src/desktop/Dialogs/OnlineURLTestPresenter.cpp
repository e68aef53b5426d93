/*
 * Tests the URLs of a list one after another and lets OK through only for a selected row found
 * valid. TestURLs sets each row's status, OnSelectionChanged derives the OK state from it, and
 * OnOK relies on that state.
 */
#include "desktop/Dialogs/OnlineURLTestPresenter.h"

#include "core/Records/DBItemFile.h"
#include "desktop/Base/Msg.h"

namespace {
constexpr unsigned kTesting = 791;
constexpr unsigned kValidText = 376;
constexpr unsigned kInvalidText = 377;
}  // namespace

COnlineURLTestPresenter::COnlineURLTestPresenter(const std::vector<std::string>& urls) {
    for (const std::string& url : urls)
        if (!url.empty()) m_Rows.push_back({url, kUntested, {}});
}

void COnlineURLTestPresenter::TestURLs(const Tester& test, const RowChanged& changed) {
    // One record serves all rows, so the tester has to reset Type when it finds nothing, or a row
    // would inherit the previous one's success.
    CDBItemFile record;
    for (size_t i = 0; i < m_Rows.size(); ++i) {
        Row& row = m_Rows[i];
        row.status = kUntested;
        row.statusText = CMsg(kTesting).Text();
        if (changed) changed(static_cast<int>(i));
        // The normalised URL only judges the row; the row keeps the URL as listed.
        const std::string tested = test(row.url, record);
        const bool valid = !tested.empty() && record.Type != 0;
        row.status = valid ? kValid : kInvalid;
        row.statusText = CMsg(valid ? kValidText : kInvalidText).Text();
        if (changed) changed(static_cast<int>(i));
    }
    // The selected row's status may have changed during the pass, so the OK state is worked out
    // again.
    OnSelectionChanged(m_Selected);
}

void COnlineURLTestPresenter::OnSelectionChanged(int row) {
    m_Selected = row;
    m_OkEnabled = row >= 0 && row < static_cast<int>(m_Rows.size()) && m_Rows[row].status == kValid;
}

bool COnlineURLTestPresenter::OnOK() {
    if (!m_OkEnabled) return false;
    m_Chosen = m_Rows[m_Selected].url;
    return !m_Chosen.empty();
}
