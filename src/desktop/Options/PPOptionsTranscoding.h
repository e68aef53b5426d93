/*
 * Declares a page whose widgets mirror a presenter that it alone owns. The raw widget pointers
 * have no initial value; the constructor sets all of them before its first Refresh. Refresh and
 * UpdateFolderSizeLabel both carry state from the presenter to the widgets, but the label has its
 * own method because it is renewed on showing and after a deletion, not on each edit.
 */
#pragma once
// The Transcoding page of the options sheet: the widgets of CTranscodingOptionsPresenter.
#include <memory>

#include "desktop/Options/OptionsPage.h"
#include "desktop/Options/TranscodingOptionsPresenter.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

class CPPOptionsTranscoding : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsTranscoding(CPSOptions* sheet);
    ~CPPOptionsTranscoding() override;

    void OnSetActive() override;
    tsm::dialogs::OkResult OnKillActive() override;
    void OnOK() override;
    std::string Explanation() const override;

    // The three accessors hand out widgets that still belong to the page, so callers must not
    // delete them.
    QLabel* SizeLabel() const { return m_SizeLabel; }
    QPushButton* DeleteTranscodedButton() const { return m_DeleteTranscoded; }
    QPushButton* DeleteThumbnailsButton() const { return m_DeleteThumbnails; }

private:
    using P = CTranscodingOptionsPresenter;

    QTimeEdit* MakePicker();
    void Refresh();
    void UpdateFolderSizeLabel();
    void OnDelete(CTranscodingOptionsPresenter::Kind kind);

    std::unique_ptr<CTranscodingOptionsPresenter> m_Presenter;
    QCheckBox* m_SizeBox;
    QLineEdit* m_Size;
    QCheckBox* m_AgeBox;
    QLineEdit* m_Age;
    QLabel* m_SizeLabel;
    QPushButton* m_DeleteTranscoded;
    QPushButton* m_DeleteThumbnails;
    QCheckBox* m_HoursBox;
    QTimeEdit* m_From;
    QTimeEdit* m_To;
};
