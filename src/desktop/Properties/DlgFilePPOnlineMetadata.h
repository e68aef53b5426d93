#pragma once
// The Online Metadata page of a video's properties: the search title and source,
// the shown match (artwork, title, date, ranking, MPAA rating, description and its
// metadata values by kind) with "<" and ">", a check box per field, Replace or
// Merge, and the Apply split button with "Apply All" and "Apply All and Save".
// Service texts are shown as plain text. The state lives in
// COnlineMetadataPresenter.
#include <QWidget>
#include <array>
#include <functional>

#include "desktop/Base/CommandIds.h"
#include "desktop/Properties/OnlineMetadataPresenter.h"

class CBitmapSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class CDlgFilePPOnlineMetadata : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kApplyAll = CommandId::kApplyAll;
    static constexpr unsigned kApplyAllAndSave = CommandId::kApplyAllAndSave;

    // What the page needs of the file dialog around it.
    struct SheetHooks {
        std::function<void()> takeGeneralEdits;  // the General page's typed text into its presenter
        std::function<void()> applied;           // the General page and the artwork shown again
        std::function<void()> save;              // the dialog's apply (stores everything)
    };

    CDlgFilePPOnlineMetadata(COnlineMetadataPresenter* presenter, QWidget* parent);
    void SetSheetHooks(SheetHooks hooks) { m_Hooks = std::move(hooks); }

    // Shows the presenter's state.
    void Refresh();
    void OnSearch();
    void OnApply();
    // The Apply button's menu command.
    void OnApplyMenu(unsigned command);

    QLineEdit* SearchTitle() const { return m_SearchTitle; }
    QComboBox* Source() const { return m_Source; }
    QPushButton* SearchButton() const { return m_Search; }
    QLabel* Status() const { return m_Status; }
    QToolButton* PreviousButton() const { return m_Previous; }
    QToolButton* NextButton() const { return m_Next; }
    QLabel* Artwork() const { return m_Artwork; }
    QLineEdit* TitleEdit() const { return m_Title; }
    QLineEdit* DateEdit() const { return m_Date; }
    CBitmapSlider* Ranking() const { return m_Ranking; }
    QComboBox* MPAA() const { return m_MPAA; }
    QPlainTextEdit* Description() const { return m_Description; }
    QComboBox* TypeCombo() const { return m_Type; }
    QListWidget* Values() const { return m_Values; }
    QCheckBox* Check(COnlineMetadataPresenter::Field field) const { return m_Checks[field]; }
    QRadioButton* ReplaceRadio() const { return m_Replace; }
    QRadioButton* MergeRadio() const { return m_Merge; }
    QToolButton* ApplyButton() const { return m_Apply; }

private:
    using P = COnlineMetadataPresenter;

    // Hands what the user typed and ticked to the presenter.
    void Sync();
    void Apply(bool all, bool save);

    COnlineMetadataPresenter* m_Presenter;
    SheetHooks m_Hooks;
    QLineEdit* m_SearchTitle;
    QComboBox* m_Source;
    QPushButton* m_Search;
    QLabel* m_Status;
    QToolButton* m_Previous;
    QToolButton* m_Next;
    QLabel* m_Artwork;
    QLineEdit* m_Title;
    QLineEdit* m_Date;
    CBitmapSlider* m_Ranking;
    QComboBox* m_MPAA;
    QPlainTextEdit* m_Description;
    QComboBox* m_Type;
    QListWidget* m_Values;
    std::array<QCheckBox*, COnlineMetadataPresenter::kFieldCount> m_Checks{};
    QRadioButton* m_Replace;
    QRadioButton* m_Merge;
    QToolButton* m_Apply;
};
