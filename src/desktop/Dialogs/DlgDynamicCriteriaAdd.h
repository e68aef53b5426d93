#pragma once
// The Add Metadata dialog: a kind, the values of that kind with "<add new
// metadata>" first, and the text of the value. Typing selects the first value the
// text begins. The page that opened it takes the kind and text after OK.
#include "desktop/Dialogs/DynamicCriteriaAddPresenter.h"
#include "desktop/Widgets/MyXTResizeDialog.h"

class CDialogHeader;
class QComboBox;
class QLineEdit;
class QListWidget;

class CDlgDynamicCriteriaAdd : public CMyXTResizeDialog {
    Q_OBJECT
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    CDlgDynamicCriteriaAdd(CDB& db, int dataType, QWidget* parent);
    int DoModal();
    // Checks as OK does; true when the dialog may end with OK.
    bool OnOK();

    const CDynamicCriteriaAddPresenter& Presenter() const { return m_Presenter; }
    QComboBox* TypeCombo() const { return m_Type; }
    QListWidget* ValueList() const { return m_Values; }
    QLineEdit* TitleEdit() const { return m_Title; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FillValueList();
    void ShowSelection();

    CDynamicCriteriaAddPresenter m_Presenter;
    CDialogHeader* m_Header;
    QComboBox* m_Type;
    QListWidget* m_Values;
    QLineEdit* m_Title;
};
