// The ranking slider as the file pages set it up (0 to 11, 164 pixels, margins
// 5): pixels and positions, clicks, keys and their notices, the disabled state,
// the active channel's columns, and a range without length; the range's ends, the
// margins, the transparent colour, the focus rectangle and pictures that do not load.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "DesktopTestSupport.h"
#include "desktop/Widgets/BitmapSlider.h"
#include "desktop/Widgets/SliderGeometry.h"
#include "support/TempDir.h"

namespace {

QPixmap Filled(QColor colour) {
    QPixmap picture(164, 14);
    picture.fill(colour);
    return picture;
}

class RankingSlider : public ::testing::Test {
protected:
    void SetUp() override {
        tsm::test::EnsureApplication();
        m_Slider = std::make_unique<CBitmapSlider>();
        m_Slider->SetBitmapChannel(Filled(Qt::gray), Filled(Qt::yellow), false);
        m_Slider->SetRange(0, 11);
        m_Slider->SetMargins(5, 0, 5, 0);
        m_Slider->SetPageSize(14);
        m_Slider->show();
    }
    // Made once the application exists.
    std::unique_ptr<CBitmapSlider> m_Slider;
};

TEST(SliderGeometry, PixelsAndPositionsAndNoLength) {
    CSliderGeometry ranking{164, 5, 5, 0, 0, 11};
    EXPECT_EQ(ranking.PixelOf(0), 5);
    EXPECT_EQ(ranking.PixelOf(11), 159);
    EXPECT_EQ(ranking.PositionAt(33), 2);
    EXPECT_EQ(ranking.PositionAt(19), 1);
    for (const CSliderGeometry& flat : {CSliderGeometry{164, 5, 5, 0, 3, 3}, CSliderGeometry{10, 5, 5, 0, 0, 11}}) {
        EXPECT_EQ(flat.PixelOf(7), 5);
        EXPECT_EQ(flat.PositionAt(80), flat.minimum);
    }
}

TEST_F(RankingSlider, ClicksAndKeysWithTheirNotices) {
    QSignalSpy notices(m_Slider.get(), &CBitmapSlider::Notify);
    QTest::mouseClick(m_Slider.get(), Qt::LeftButton, {}, QPoint(33, 7));
    EXPECT_EQ(m_Slider->GetPos(), 2);
    QTest::mouseClick(m_Slider.get(), Qt::LeftButton, {}, QPoint(19, 7));
    EXPECT_EQ(m_Slider->GetPos(), 1);
    EXPECT_EQ(notices.back().at(0).toInt(), CBitmapSlider::kChanged);
    m_Slider->SetPos(10);
    notices.clear();
    QTest::keyClick(m_Slider.get(), Qt::Key_PageDown);
    EXPECT_EQ(m_Slider->GetPos(), 11);
    QTest::keyClick(m_Slider.get(), Qt::Key_PageDown);  // no change, still a notice
    QTest::keyClick(m_Slider.get(), Qt::Key_Home);
    EXPECT_EQ(m_Slider->GetPos(), 0);
    ASSERT_EQ(notices.size(), 3);
    for (const QList<QVariant>& notice : notices) EXPECT_EQ(notice.at(0).toInt(), CBitmapSlider::kChanged);

    m_Slider->EnableSlider(false);
    notices.clear();
    QTest::mouseClick(m_Slider.get(), Qt::LeftButton, {}, QPoint(100, 7));
    QTest::keyClick(m_Slider.get(), Qt::Key_End);
    EXPECT_EQ(m_Slider->GetPos(), 0);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(RankingSlider, TheActiveChannelCoversTheColumnsUpToThePosition) {
    const QImage atZero = m_Slider->grab().toImage();
    for (int x : {0, 4}) EXPECT_EQ(atZero.pixelColor(x, 7), QColor(Qt::yellow)) << x;
    for (int x : {5, 100}) EXPECT_EQ(atZero.pixelColor(x, 7), QColor(Qt::gray)) << x;
    m_Slider->EnableSlider(false);
    m_Slider->SetPos(11);
    EXPECT_EQ(m_Slider->grab().toImage().pixelColor(50, 7), QColor(Qt::gray)) << "disabled: the plain channel";
}

TEST_F(RankingSlider, EachEndOfTheRangeAlone) {
    m_Slider->SetRangeMax(21, false);
    m_Slider->SetPos(30);
    EXPECT_EQ(m_Slider->GetPos(), 21);
    m_Slider->SetRangeMin(3);
    m_Slider->SetPos(0);
    EXPECT_EQ(m_Slider->GetPos(), 3);
    QTest::keyClick(m_Slider.get(), Qt::Key_End);
    EXPECT_EQ(m_Slider->GetPos(), 21);
}

// Each margin alone moves the travel of the position's pixel (the top one the
// thumb): the gold part ends at the pixel of the position.
TEST_F(RankingSlider, EachMarginAloneMovesTheTravel) {
    QPixmap thumb(4, 4);
    thumb.fill(Qt::red);
    m_Slider->SetThumbBitmap(thumb, QPixmap(), false);
    m_Slider->SetMargins(0, 0, 0, 0);
    struct Case {
        const char* margin;
        void (CBitmapSlider::*set)(int);
        int pixels, position, goldUpTo;  // the last column of the gold part
    };
    const Case cases[] = {{"left", &CBitmapSlider::SetMarginLeft, 15, 0, 16},
                          {"right", &CBitmapSlider::SetMarginRight, 25, 11, 136}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        m_Slider->SetMargins(0, 0, 0, 0);
        (m_Slider.get()->*c.set)(c.pixels);
        m_Slider->SetPos(c.position);
        const QImage shown = m_Slider->grab().toImage();
        EXPECT_EQ(shown.pixelColor(c.goldUpTo, 12), QColor(Qt::yellow));
        EXPECT_EQ(shown.pixelColor(c.goldUpTo + 1, 12), QColor(Qt::gray));
    }
    // The thumb hangs from the top margin; the bottom one is kept for the owner.
    m_Slider->SetMargins(0, 0, 0, 0);
    m_Slider->SetPos(0);
    m_Slider->SetMarginTop(6);
    m_Slider->SetMarginBottom(2);
    const QImage shown = m_Slider->grab().toImage();
    EXPECT_NE(shown.pixelColor(1, 5), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(1, 6), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(1, 9), QColor(Qt::red));
}

// The transparent colour is the one named, else the picture's own at the point
// given: those pixels show what lies below, the others the picture.
TEST(BitmapSlider, TheTransparentColourNamedOrTakenFromAPixel) {
    tsm::test::EnsureApplication();
    QImage picture(40, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x) picture.setPixelColor(x, y, Qt::green);
    const QPixmap channel = QPixmap::fromImage(picture);
    struct Case {
        const char* name;
        QColor colour;
        QPoint pixel;
        bool blueShows, greenShows;
    };
    const Case cases[] = {{"named green", QColor(Qt::green), QPoint(0, 0), true, false},
                          {"the pixel at (0, 0)", QColor(), QPoint(0, 0), false, true},
                          {"the pixel at (30, 5)", QColor(), QPoint(30, 5), true, false},
                          {"a point outside", QColor(), QPoint(99, 99), true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget below;
        below.setAutoFillBackground(true);
        QPalette palette = below.palette();
        palette.setColor(QPalette::Window, Qt::white);
        below.setPalette(palette);
        auto* slider = new CBitmapSlider(&below);
        slider->SetBitmapChannel(channel, QPixmap(), true, c.colour, c.pixel);
        below.resize(slider->size());
        const QImage shown = below.grab().toImage();
        EXPECT_EQ(shown.pixelColor(5, 5) == QColor(Qt::blue), c.blueShows);
        EXPECT_EQ(shown.pixelColor(30, 5) == QColor(Qt::green), c.greenShows);
    }
}

// A focus rectangle while focused and enabled, unless the owner asked for none.
TEST_F(RankingSlider, TheFocusRectangleOnlyWhereAsked) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(m_Slider.get(), &out);
    const QImage plain = m_Slider->grab().toImage();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(m_Slider.get(), &in);
    EXPECT_NE(m_Slider->grab().toImage(), plain) << "focused: the rectangle shows";
    m_Slider->DrawFocusRect(false);
    EXPECT_EQ(m_Slider->grab().toImage(), plain);
    m_Slider->DrawFocusRect(true);
    m_Slider->EnableSlider(false);
    const QImage disabled = m_Slider->grab().toImage();
    QApplication::sendEvent(m_Slider.get(), &out);
    EXPECT_EQ(m_Slider->grab().toImage(), disabled) << "disabled: no rectangle";
    m_Slider->EnableSlider(true);
    EXPECT_EQ(m_Slider->grab().toImage(), plain) << "unfocused: no rectangle";
}

// Pictures by name: one that cannot be loaded gives false and leaves none of that
// call's pictures, the channel's or the thumb's.
TEST_F(RankingSlider, APictureThatCannotBeLoadedGivesFalse) {
    tsm::test::TempDir folder;
    const QString red = QString::fromStdString(folder.Path() + "red.png");
    const QString missing = QString::fromStdString(folder.Path() + "missing.png");
    Filled(Qt::red).save(red);
    EXPECT_TRUE(m_Slider->SetBitmapChannel(red, "", false));
    EXPECT_EQ(m_Slider->grab().toImage().pixelColor(50, 7), QColor(Qt::red));
    const QColor before = m_Slider->grab().toImage().pixelColor(50, 7);
    for (const auto& [plain, active] : {std::pair{missing, QString()}, std::pair{red, missing}}) {
        SCOPED_TRACE(plain.toStdString() + " " + active.toStdString());
        EXPECT_TRUE(m_Slider->SetBitmapChannel(red, "", false));
        EXPECT_FALSE(m_Slider->SetBitmapChannel(plain, active, false));
        EXPECT_NE(m_Slider->grab().toImage().pixelColor(50, 7), before) << "the red channel is dropped";
    }
    EXPECT_TRUE(m_Slider->SetBitmapChannel(red, "", false));
    EXPECT_FALSE(m_Slider->SetThumbBitmap(red, missing, false));
    EXPECT_TRUE(m_Slider->SetThumbBitmap("", "", false)) << "none is no failure";
}

}  // namespace
