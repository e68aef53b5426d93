#pragma once
// The Edit Metadata dialog: renames a metadata value of the library (an artist,
// album, genre ...) and can fold a second value of its kind into it. It writes
// the library itself (see CDynamicCriteriaEditPresenter); after OK the caller
// refreshes the tree.
#include "desktop/Dialogs/DynamicCriteriaEditPresenter.h"
#include "desktop/Dialogs/LibraryDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QStringListModel;

class CDlgDynamicCriteriaEdit : public CLibraryDialog {
    Q_OBJECT
public:
    CDlgDynamicCriteriaEdit(CDB& db, CDynamicCriteriaEditPresenter::AfterCommit afterCommit, QWidget* parent);

    const CDynamicCriteriaEditPresenter& Presenter() const { return m_Presenter; }
    QComboBox* TypeCombo() const { return m_Type; }
    QComboBox* ValueCombo() const { return m_Value; }
    QCheckBox* CombineCheck() const { return m_CombineCheck; }
    QComboBox* CombineCombo() const { return m_Combine; }
    QLineEdit* TitleEdit() const { return m_Title; }
    // Checks and stores as OK does; true when the dialog may end with OK.
    bool OnOK() override;

private:
    void OnSelchangeType(int index);
    void OnSelchangeValue(int index);
    void ShowValues();
    void ShowCombineValues();
    static void Fill(QComboBox* combo, QStringListModel* model, const CDynamicCriteriaEditPresenter::Entries& entries,
                     int index);

    CDynamicCriteriaEditPresenter m_Presenter;
    QComboBox* m_Type;
    QComboBox* m_Value;
    QStringListModel* m_ValueModel;
    QCheckBox* m_CombineCheck;
    QComboBox* m_Combine;
    QStringListModel* m_CombineModel;
    QLineEdit* m_Title;
};
