// The ranking slider as the file pages set it up (0 to 11, 164 pixels, margins
// 5): pixels and positions, clicks, keys and their notices, the disabled state,
// the active channel's columns, and a range without length.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "DesktopTestSupport.h"
#include "desktop/Widgets/BitmapSlider.h"
#include "desktop/Widgets/SliderGeometry.h"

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

}  // namespace
