#pragma once
// The Add / Edit Dynamic File List dialog (see CDynamicListPresenter): one line of
// controls per criteria row, under a label that says whether the rows are valid;
// the dialog grows and shrinks with its rows.
#include <memory>
#include <vector>

#include "desktop/Dialogs/DynamicListPresenter.h"
#include "desktop/Dialogs/LibraryDialog.h"

class QCheckBox;
namespace tsm::dialogs {
class CSortControls;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class CDlgDynamicList : public CLibraryDialog {
    Q_OBJECT
public:
    // The controls of one criteria row.
    struct RowWidgets {
        QWidget* line = nullptr;
        QComboBox* field = nullptr;
        QComboBox* op = nullptr;
        QComboBox* values = nullptr;
        QLineEdit* text = nullptr;
        QLineEdit* number = nullptr;
        QLineEdit* duration = nullptr;
        QComboBox* andOr = nullptr;
        QPushButton* minus = nullptr;
        QPushButton* plus = nullptr;
    };

    // names: the siblings' titles; null asks the library.
    CDlgDynamicList(CDBItemFolder* folder, QWidget* parent, IFolderNames* names = nullptr);
    ~CDlgDynamicList() override;

    const CDynamicListPresenter& Presenter() const { return *m_Presenter; }
    const std::vector<RowWidgets>& Rows() const { return m_RowWidgets; }
    QLabel* CriteriaLabel() const { return m_Label; }
    QLineEdit* TitleEdit() const { return m_Title; }
    QCheckBox* LimitBox() const { return m_Limit; }
    QLineEdit* LimitEdit() const { return m_LimitCount; }
    const tsm::dialogs::CSortControls& Sort() const { return *m_Sort; }

protected:
    bool OnOK() override;

private:
    using P = CDynamicListPresenter;

    // Makes the row lines again after rows were added, removed or changed field.
    void RebuildRows();
    RowWidgets MakeRow(int row);
    void ShowRowState(int row);
    void ShowValidity();
    void Refresh();

    std::unique_ptr<IFolderNames> m_OwnNames;
    std::unique_ptr<CDynamicListPresenter> m_Presenter;
    std::vector<RowWidgets> m_RowWidgets;
    QVBoxLayout* m_RowsLayout;
    QLabel* m_Label;
    QLineEdit* m_Title;
    QLineEdit* m_Description;
    QCheckBox* m_Limit;
    QLineEdit* m_LimitCount;
    std::unique_ptr<tsm::dialogs::CSortControls> m_Sort;
    QComboBox* m_Rating;
};
