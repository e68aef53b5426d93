/*
 * Declares a page that checks its input before it can be left, reading the widgets into a
 * presenter each time it is asked.
 */
#pragma once
// The Advanced page: seven bits of the sheet's Setting9, and three Config values.
#include <memory>
#include <vector>

#include "desktop/Options/FolderTaskOptionsPresenter.h"
#include "desktop/Options/OptionsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class CPPOptionsAdvanced : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsAdvanced(CPSOptions* sheet);
    ~CPPOptionsAdvanced() override;

    void OnInitDialog() override;
    tsm::dialogs::OkResult OnKillActive() override;
    void OnOK() override;
    std::string Explanation() const override;

private:
    using Presenter = CAdvancedOptionsPresenter;

    void Read();

    // Null until OnInitDialog has run.
    std::unique_ptr<CAdvancedOptionsPresenter> m_Presenter;
    // Each box with the Setting9 bit it edits, in page order.
    std::vector<std::pair<QCheckBox*, int>> m_BitBoxes;
    QCheckBox* m_WhileStreaming;
    QComboBox* m_CodePage;
    QLineEdit* m_ThumbnailSize;
};
