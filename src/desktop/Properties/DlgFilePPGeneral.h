#pragma once
// The General page of a file's properties: title (its browse button edits the sort
// title), ranking stars, MPAA rating, play count and last played with the Reset
// split button, description, track, year and month, and the file's metadata values
// by kind with Add and Delete. The state lives in CFileGeneralPresenter.
#include <QWidget>

#include "desktop/Base/CommandIds.h"
#include "desktop/Properties/FileGeneralPresenter.h"

class CBitmapSlider;
class CMyBrowseEdit;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class CDlgFilePPGeneral : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kReset = CommandId::kResetPlayed;
    static constexpr unsigned kSetToday = CommandId::kSetPlayedToday;

    CDlgFilePPGeneral(CFileGeneralPresenter* presenter, QWidget* parent);

    // Shows the presenter's state.
    void Refresh();
    // Hands what the user typed to the presenter.
    void Sync();
    // The Reset split button's menu command.
    void OnResetMenu(unsigned command);
    // Add: the Add Metadata dialog on the chosen kind.
    void OnAddMetadata();

    CMyBrowseEdit* TitleEdit() const { return m_Title; }
    CBitmapSlider* Ranking() const { return m_Ranking; }
    QComboBox* Parental() const { return m_Parental; }
    QLineEdit* PlayCount() const { return m_PlayCount; }
    QLineEdit* LastPlayed() const { return m_LastPlayed; }
    QToolButton* ResetButton() const { return m_Reset; }
    QPlainTextEdit* Description() const { return m_Description; }
    QComboBox* TypeCombo() const { return m_Type; }
    QListWidget* Values() const { return m_Values; }
    QPushButton* AddButton() const { return m_Add; }
    QPushButton* DeleteButton() const { return m_Delete; }

private:
    void RefreshMetadataList();

    CFileGeneralPresenter* m_Presenter;
    CMyBrowseEdit* m_Title;
    CBitmapSlider* m_Ranking;
    QComboBox* m_Parental;
    QLineEdit* m_PlayCount;
    QLineEdit* m_LastPlayed;
    QToolButton* m_Reset;
    QPlainTextEdit* m_Description;
    QLineEdit* m_Track;
    QLineEdit* m_Year;
    QLineEdit* m_Month;
    QComboBox* m_Type;
    QListWidget* m_Values;
    QPushButton* m_Add;
    QPushButton* m_Delete;
};
