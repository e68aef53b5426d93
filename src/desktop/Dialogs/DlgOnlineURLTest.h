#pragma once
// The "Test Online URLs" dialog (see COnlineURLTestPresenter): a report of the
// playlist's URLs tested one after another half a second after it opens.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/Dialogs/OnlineURLTestPresenter.h"
#include "desktop/Widgets/MyXTResizeDialog.h"

class QPushButton;
class QTreeWidget;

class CDlgOnlineURLTest : public CMyXTResizeDialog {
    Q_OBJECT
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int kPassDelayMs = 500;

    // tester: null tests with CDlgOnlineURL::TestURL owned by this dialog.
    CDlgOnlineURLTest(const std::vector<std::string>& urls, QWidget* parent,
                      COnlineURLTestPresenter::Tester tester = nullptr);
    ~CDlgOnlineURLTest() override;
    int DoModal();

    const COnlineURLTestPresenter& Presenter() const { return *m_Presenter; }
    // The chosen URL after IDOK.
    const std::string& ChosenURL() const { return m_Presenter->ChosenURL(); }
    QTreeWidget* Report() const { return m_Report; }
    QPushButton* OkButton() const { return m_OK; }
    // The pass, which the timer starts once; true when it has run.
    void TestURLs();
    bool Tested() const { return m_Tested; }

private:
    void ShowRow(int row);

    static constexpr int kStatusColumn = 1;

    std::unique_ptr<COnlineURLTestPresenter> m_Presenter;
    COnlineURLTestPresenter::Tester m_Tester;
    QTreeWidget* m_Report;
    QPushButton* m_OK;
    bool m_Tested = false;
    std::optional<Qt::SortOrder> m_StatusOrder;
};
