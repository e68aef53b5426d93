#pragma once
// The File Locations page: six folder fields with a chooser and an Open button
// each, over CFileLocationsPresenter; only Artwork and Subtitles take typing.
#include <array>
#include <memory>

#include "desktop/Options/FileLocationsPresenter.h"
#include "desktop/Options/OptionsPage.h"

class QLineEdit;

class CPPOptionsFileLocations : public COptionsPage {
    Q_OBJECT
public:
    explicit CPPOptionsFileLocations(CPSOptions* sheet);
    ~CPPOptionsFileLocations() override;

    void OnInitDialog() override;
    tsm::dialogs::OkResult OnKillActive() override;
    void OnOK() override;
    std::string Explanation() const override;

private:
    void Read();

    std::unique_ptr<CFileLocationsPresenter> m_Presenter;
    // Logs, Transcoding, Transcoders, Artwork, Subtitles, Databases.
    std::array<QLineEdit*, 6> m_Fields{};
};
