/*
 * Declares a page whose widgets show the ticks while a presenter holds the rules and the saving.
 */
#pragma once
// The Update Folders page: eight boxes over the sheet's Setting1-Setting8.
#include <array>
#include <memory>

#include "desktop/Options/FolderTaskOptionsPresenter.h"
#include "desktop/Options/OptionsPage.h"

class QCheckBox;

class CPPOptionsAddFiles : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsAddFiles(CPSOptions* sheet);
    ~CPPOptionsAddFiles() override;

    void OnInitDialog() override;
    void OnOK() override;
    std::string Explanation() const override;

private:
    using Presenter = CUpdateFoldersOptionsPresenter;

    void Read();
    void ShowEnabling();

    // Null until OnInitDialog.
    std::unique_ptr<CUpdateFoldersOptionsPresenter> m_Presenter;
    // Indexed by Box, not by page order; the Qt parents own the boxes.
    std::array<QCheckBox*, CUpdateFoldersOptionsPresenter::kBoxCount> m_Boxes{};
};
