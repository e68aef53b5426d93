#pragma once
// The Add Online URL / Edit Online URL Properties dialog (see COnlineURLPresenter).
#include <memory>
#include <string>

#include "desktop/Dialogs/LibraryDialog.h"
#include "desktop/Dialogs/OnlineURLPresenter.h"

class CDBItemFile;
class QComboBox;
class QLineEdit;
class QPushButton;

class CDlgOnlineURL : public CLibraryDialog {
    Q_OBJECT
public:
    // services: what a test leaves to the outside; empty members take the
    // program's own (the probe thread, the downloader, the test dialog).
    CDlgOnlineURL(CDBItemFile* file, QWidget* parent, COnlineURLPresenter::Services services = {});
    ~CDlgOnlineURL() override;

    // The shared test: the URL as tested, the record filled (Type 0: nothing found).
    // Messages are owned by `parent`, whose window is kept painted while it waits.
    static std::string TestURL(const std::string& url, CDBItemFile& record, QWidget* parent);
    // The waits of 100 ms a probe gets (300); tests make the limit short.
    static inline int s_Waits = 300;

    const COnlineURLPresenter& Presenter() const { return *m_Presenter; }
    QLineEdit* URLEdit() const { return m_URL; }
    QPushButton* TestButton() const { return m_Test; }
    QLineEdit* TitleEdit() const { return m_Title; }
    QLineEdit* DescriptionEdit() const { return m_Description; }
    QComboBox* RatingCombo() const { return m_Rating; }

protected:
    bool OnOK() override;

private:
    using P = COnlineURLPresenter;

    void Refresh();

    std::unique_ptr<COnlineURLPresenter> m_Presenter;
    QLineEdit* m_URL;
    QPushButton* m_Test;
    QLineEdit* m_Title;
    QLineEdit* m_Description;
    QComboBox* m_Rating;
};
