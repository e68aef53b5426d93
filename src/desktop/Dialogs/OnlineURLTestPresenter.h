#pragma once
// The URLs of a playlist, each tested in turn once (a row reads "Testing...",
// then "Valid" or "Invalid"); OK only on a selected valid row, which gives its
// URL back as listed.
#include <functional>
#include <string>
#include <vector>

class CDBItemFile;

class COnlineURLTestPresenter {
public:
    enum Status { kUntested = -1, kInvalid = 0, kValid = 1 };
    struct Row {
        std::string url;
        Status status = kUntested;
        std::string statusText;  // "" before its test
    };
    // Tests the URL into the record, as the online URL dialog's test does.
    using Tester = std::function<std::string(const std::string& url, CDBItemFile& record)>;
    // Called when a row changes during the pass, so that the view redraws it.
    using RowChanged = std::function<void(int row)>;

    explicit COnlineURLTestPresenter(const std::vector<std::string>& urls);

    const std::vector<Row>& Rows() const { return m_Rows; }
    bool OkEnabled() const { return m_OkEnabled; }
    const std::string& ChosenURL() const { return m_Chosen; }

    // The one pass over the rows, in order.
    void TestURLs(const Tester& test, const RowChanged& changed);
    // -1 for no selection.
    void OnSelectionChanged(int row);
    // True when a URL was chosen (the dialog closes with OK).
    bool OnOK();

private:
    std::vector<Row> m_Rows;
    int m_Selected = -1;
    bool m_OkEnabled = false;
    std::string m_Chosen;
};
