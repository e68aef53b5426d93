#pragma once
// A URL row of the online-URL test dialog: the URL and an empty text cell the
// dialog fills; the dialog's state number travels with the row.

#include <string>

#include "desktop/Report/ReportRecord.h"

class COnlineURLRecord : public CReportRecord {
public:
    COnlineURLRecord(std::string url, int state) : m_URL(std::move(url)), m_State(state) {}

    ReportRowKind Kind() const override { return ReportRowKind::kOnlineURL; }
    int CellCount() const override { return 2; }
    const std::string& GetURL() const { return m_URL; }
    int GetState() const { return m_State; }
    void SetState(int state) { m_State = state; }

protected:
    ReportCellValue MakeCell(int index) const override {
        return index == 0 ? ReportCellValue::Text(ReportCellKind::kFileName, m_URL)
                          : ReportCellValue::Text(ReportCellKind::kText, std::string());
    }

private:
    std::string m_URL;
    int m_State;
};
