#pragma once
// What every library dialog shares: the header, OK / Cancel / Help, Help and F1
// opening the dialog's help topic, and the task dialogs of its refusals and
// questions, all through the dialog service. DoModal answers IDOK or IDCANCEL.
#include <QDialog>

#include "desktop/Dialogs/OkResult.h"

class CDialogHeader;
class QDialogButtonBox;
class QVBoxLayout;

class CLibraryDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    CLibraryDialog(QWidget* parent, int helpTopic);
    int DoModal();
    int HelpTopic() const { return m_HelpTopic; }
    CDialogHeader* Header() const { return m_Header; }
    QDialogButtonBox* Buttons() const { return m_Buttons; }

    // Shows the refusal (nothing for a question answered with Cancel).
    void ShowRefusal(const tsm::dialogs::OkResult& result);
    // Asks through the dialog service, owned by this dialog.
    tsm::dialogs::Ask Asker();

protected:
    // The layout under the header; the buttons are added below it by Finish.
    QVBoxLayout* Body() const { return m_Body; }
    // Adds the buttons and fixes the size to what the layout asks for, at least
    // `minimumWidth` wide (the fixed size overrides a minimum set on the dialog).
    void Finish(int minimumWidth = 0);
    // OK pressed: the dialog's checks; true closes with IDOK.
    virtual bool OnOK() = 0;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_HelpTopic;
    CDialogHeader* m_Header;
    QVBoxLayout* m_Body;
    QDialogButtonBox* m_Buttons;
};
