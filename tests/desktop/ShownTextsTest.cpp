// Texts the desktop shows against what the file or the library holds: a table of
// each case with what was shown before and what is shown now; the stars the
// ranking draws for each ranking; the folder choosers' first folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <string>

#include "DesktopTestSupport.h"
#include "core/Records/DBItemFile.h"
#include "desktop/Base/Msg.h"
#include "desktop/Library/MediaListDescriptions.h"
#include "desktop/Properties/RatingStars.h"
#include "desktop/Widgets/AboutDlg.h"
#include "desktop/Widgets/BitmapSlider.h"
#include "desktop/Widgets/DialogService.h"

namespace {

using tsm::test::EnsureApplication;

std::string AudioLine(int channels, int samplerate) {
    CDBItemFile music;
    music.Type = 10;
    CDBStream sound;
    sound.Type = 10;
    sound.Codec = "aac";
    sound.Channels = channels;
    sound.Samplerate = samplerate;
    return CMediaListDescriptions::BuildStreamLine(music, sound);
}

TEST(ShownTexts, WhatTheUserReadsMatchesTheFile) {
    EnsureApplication();
    const struct {
        const char* what;
        std::string shown;
        std::string expected;
    } cases[] = {
        // The rate is stored in Hz and shown in kHz ("44100 kHz" before).
        {"a mono 44.1 kHz stream", AudioLine(1, 44100), "Audio: <Bold>aac</Bold> (1 channels) 44 kHz"},
        {"a 48 kHz stream", AudioLine(2, 48000), "Audio: <Bold>aac</Bold> (2 channels) 48 kHz"},
        // The program is built for Linux on any processor: no "x64" beside its name.
        {"the About box", CAboutDlg::UpperText("2.5.0.0").toStdString(),
         "Tesmarin Media (tm)<br>Version: <b>2.5.0.0</b>"},
        // "The GUI" is the desktop program, which the user knows by its name.
        {"the logging link", CMsg(611).Text(),
         "%s the server to %s logging\nTesmarin Media needs to be restarted by hand"},
        {"the logging note", CMsg(612).Text(),
         "Changes to logging will only take effect after you restart the server and/or Tesmarin Media."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.shown, c.expected) << c.what;
    for (unsigned id : {611u, 612u, 795u, 815u}) EXPECT_EQ(CMsg(id).Text().find("GUI"), std::string::npos) << id;
}

// Ranking r stands at position r + 1 (0: none stored): the gold part covers r stars, whole.
TEST(ShownTexts, TheRankingDrawsAsManyGoldStarsAsItsValue) {
    EnsureApplication();
    CBitmapSlider* slider = tsm::properties::MakeRatingSlider(nullptr);
    const QPixmap gold = tsm::properties::RatingStars(true);
    slider->resize(gold.size());
    const auto goldStars = [&](int position) {
        slider->SetPos(position);
        const QImage shown = slider->grab().toImage();
        int count = 0, halves = 0;
        // Each star's middle and its right half: gold there means the star is drawn gold.
        for (int star = 0; star < 10; ++star) {
            const int middle = 5 + 14 * (star + 1) + 7;
            const auto isGold = [&](int x) {
                const QColor colour = shown.pixelColor(x, 7);
                return colour.red() > 200 && colour.green() > 150 && colour.blue() < 100;
            };
            count += isGold(middle);
            halves += isGold(middle) != isGold(middle + 3);
        }
        return std::make_pair(count, halves);
    };
    const struct { int position, stars; } cases[] = {{0, 0}, {1, 0}, {2, 1}, {6, 5}, {11, 10}};
    for (const auto& c : cases) {
        const auto [stars, halves] = goldStars(c.position);
        EXPECT_EQ(stars, c.stars) << "position " << c.position;
        EXPECT_EQ(halves, 0) << "position " << c.position << ": a star drawn in part";
    }
    delete slider;
}

// A folder chooser opens at home, then where the user chose last; a given folder comes first once.
TEST(ShownTexts, FolderChoosersStartAtHomeThenAtTheLastChoice) {
    EnsureApplication();
    CDialogService service;
    EXPECT_EQ(service.ChooserStartFolder(), QDir::homePath().toStdString());
    service.RememberChosenFolder("");
    EXPECT_EQ(service.ChooserStartFolder(), QDir::homePath().toStdString()) << "a cancelled chooser";
    service.RememberChosenFolder("/srv/media/Films");
    EXPECT_EQ(service.ChooserStartFolder(), "/srv/media/Films");
    service.SetChooserStart("/srv/media/Music");
    EXPECT_EQ(service.ChooserStartFolder(), "/srv/media/Music");
}

}  // namespace
