// The small controls the dialogs embed: the picture box (fitting and centring,
// the bytes and their hash, adding a picture from a file, Remove's enabling), the
// combo box whose list fits its longest entry and the browse edit that edits its
// own text.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QBuffer>
#include <QFile>
#include <QMenu>
#include <QTest>

#include "DesktopTestSupport.h"
#include "core/Analysis/ImageHelper.h"
#include "core/Database/Main/DBFuncs.h"
#include "desktop/Widgets/AlphaPic.h"
#include "desktop/Widgets/MyComboBox.h"
#include "platform/runtime/Log.h"
#include "support/TempDir.h"

namespace {

using tsm::test::ScriptedDialogService;
using tsm::test::TempDir;

// Encodes a flat, half-transparent image as PNG in memory, so the tests have bytes that decode
// without needing a file. The result is a copy, because the buffer ends with the function.
std::vector<unsigned char> Png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30, 128));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {buffer.data().begin(), buffer.data().end()};
}

// Relies on Remove being the second action of the menu; "Add Image..." is the first. The caller
// owns the menu, so it is deleted here after the check.
bool RemoveEnabled(CAlphaPic& box) {
    std::unique_ptr<QMenu> menu(box.CreateContextMenu());
    return menu->actions().at(1)->isEnabled();
}

class PictureBox : public ::testing::Test {
protected:
    // Widgets need the application to exist, and the image library has to be ready before a
    // picture is decoded.
    void SetUp() override {
        tsm::test::EnsureApplication();
        CImageHelper::InitialiseLibrary();
    }
    // Runs even when an ASSERT ended the test early, so a scripted dialog service never stays
    // installed for the next test.
    void TearDown() override { CDialogService::Install(nullptr); }
};

TEST(PictureBoxPlace, SmallPicturesCentredLargeOnesFittedOnceAndCentred) {
    struct Case {
        QSize image, box;
        QRect placed;
    };
    // A 20x10 picture in a 48x48 box leaves 28 and 38 pixels over; half of each gives the corner
    // at 14, 19. A picture as large as the box lands at 0, 0.
    const Case cases[] = {
        {{20, 10}, {48, 48}, {14, 19, 20, 10}},
        {{48, 48}, {48, 48}, {0, 0, 48, 48}},
        {{48, 24}, {48, 48}, {0, 12, 48, 24}},
        {{24, 48}, {48, 48}, {12, 0, 24, 48}},
    };
    for (const Case& c : cases) EXPECT_EQ(CAlphaPic::PlaceInBox(c.image, c.box), c.placed) << c.image.width();

    tsm::test::EnsureApplication();
    CAlphaPic box;
    box.resize(48, 48);
    const std::vector<unsigned char> bytes = Png(100, 50);
    box.SetPicture(bytes.data(), bytes.size());
    // Grabbing paints the box, and by then the picture is fitted: 100x50 shrinks by 0.48 to 48x24.
    // The second grab must find it fitting already and not shrink it again.
    box.grab();
    EXPECT_EQ(box.Image().size(), QSize(48, 24)) << "scaled down keeping its aspect ratio";
    box.grab();
    EXPECT_EQ(box.Image().size(), QSize(48, 24));
    EXPECT_EQ(box.GetImageSize(), bytes.size()) << "the bytes stay as they were";
}

TEST_F(PictureBox, BytesTheirHashAndWhatClearsThem) {
    const unsigned char a = 'a';
    // A fixed value pins the hash function itself. The later checks compare the function with its
    // own result and would pass with any other one.
    EXPECT_EQ(CDBFuncs::HashThumbnail(&a, 1), 0xaf63dc4c8601ec8cULL);
    CAlphaPic box;
    box.SetReadOnly(false);
    const std::vector<unsigned char> bytes = Png(30, 20);
    box.SetPicture(bytes.data(), bytes.size());
    EXPECT_EQ(box.GetImageHash(), CDBFuncs::HashThumbnail(bytes.data(), bytes.size()));
    EXPECT_FALSE(box.IsResourceImage());
    EXPECT_TRUE(RemoveEnabled(box));

    // The capture has to exist before the failing call, so that its message is counted.
    tsm::log::Capture log;
    const unsigned char garbage[] = {1, 2, 3, 4, 5};
    // After a failed decode the box holds the new bytes but still the hash of the last good
    // picture, so the two no longer belong together.
    box.SetPicture(garbage, sizeof garbage);
    EXPECT_EQ(log.Count(tsm::log::SEVERE, "Unable to load image!"), 1);
    EXPECT_EQ(box.GetImageSize(), sizeof garbage) << "undecodable bytes stay stored";
    EXPECT_EQ(box.GetImageHash(), CDBFuncs::HashThumbnail(bytes.data(), bytes.size())) << "the hash keeps its value";

    // The length decides, not the pointer: a valid pointer with length 0 clears bytes, hash and
    // picture.
    box.SetPicture(bytes.data(), 0);
    EXPECT_EQ(box.GetImageData(), nullptr);
    EXPECT_EQ(box.GetImageHash(), 0u);
    EXPECT_TRUE(box.Image().isNull()) << "no bytes, no picture on screen either";
    EXPECT_FALSE(RemoveEnabled(box));

    // A program picture also has bytes, so Remove's enabling cannot rest on the size alone.
    box.SetPicture(177, 48);
    EXPECT_TRUE(box.IsResourceImage());
    EXPECT_NE(box.GetImageSize(), 0u);
    EXPECT_FALSE(RemoveEnabled(box)) << "a program picture cannot be removed";
    // Raw bytes replace the program picture, so the menu built next belongs to a picture that can
    // be removed.
    box.SetPicture(bytes.data(), bytes.size());
    std::unique_ptr<QMenu> menu(box.CreateContextMenu());
    EXPECT_EQ(menu->actions().at(0)->text().toStdString(), "Add Image...");
    menu->actions().at(1)->trigger();
    EXPECT_EQ(box.GetImageSize(), 0u);
    EXPECT_FALSE(RemoveEnabled(box));
}

TEST_F(PictureBox, AddImageTakesAThumbnailOrNamesTheFileThatIsNoPicture) {
    TempDir folder;
    // The name ends in .png but the content is text, so the refusal has to come from decoding and
    // not from the extension.
    const QString notPicture = QString::fromStdString(folder.Path() + "/notes.png");
    QFile file(notPicture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture here");
    file.close();
    const QString picture = QString::fromStdString(folder.Path() + "/big.png");
    QImage(300, 200, QImage::Format_RGB32).save(picture);

    ScriptedDialogService& dialogs = ScriptedDialogService::Install();
    CAlphaPic box;
    int changes = 0;
    QObject::connect(&box, &CAlphaPic::PictureChanged, [&] { ++changes; });
    box.SetReadOnly(false);
    // Nothing has been scripted as chosen yet, which stands for a cancelled chooser.
    box.OnAddImage();
    ASSERT_EQ(dialogs.filters.size(), 1u);
    const QString filter = QString::fromStdString(dialogs.filters[0]);
    EXPECT_TRUE(filter.startsWith("Image Files (*.3fr *.arw ")) << filter.toStdString();
    // The patterns sit in one pair of brackets, separated by spaces; neither "|" nor ";" may
    // appear as a separator.
    EXPECT_FALSE(filter.contains('|') || filter.contains(';'));
    EXPECT_EQ(box.GetImageSize(), 0u) << "Cancel";

    dialogs.chosen = {notPicture.toStdString()};
    box.OnAddImage();
    EXPECT_EQ(dialogs.asked, std::vector<std::string>{notPicture.toStdString()});
    EXPECT_EQ(box.GetImageSize(), 0u);

    // Neither the cancelled chooser nor the refused file may announce a change.
    EXPECT_EQ(changes, 0);
    dialogs.chosen = {picture.toStdString()};
    // Starting from a program picture shows that adding a file ends that state. The count of 1
    // below also shows that SetPicture itself sends no signal.
    box.SetPicture(177, 48);
    box.OnAddImage();
    EXPECT_EQ(changes, 1);
    ASSERT_NE(box.GetImageData(), nullptr);
    const QImage stored = QImage::fromData(box.GetImageData(), static_cast<int>(box.GetImageSize()), "PNG");
    // The longer side becomes 128; the other is 200 * 128 / 300 = 85.3, rounded up to 86.
    EXPECT_EQ(stored.size(), QSize(128, 86));
    EXPECT_FALSE(box.IsResourceImage());
    EXPECT_EQ(box.GetImageHash(), CDBFuncs::HashThumbnail(box.GetImageData(), box.GetImageSize()));
}

TEST_F(PictureBox, AnEmptyEditableBoxShowsItsHintAndTakesADoubleClick) {
    ScriptedDialogService& dialogs = ScriptedDialogService::Install();
    CAlphaPic readOnly, editable;
    editable.SetReadOnly(false);
    // Equal sizes leave the hint as the difference between the two grabbed images.
    for (CAlphaPic* box : {&readOnly, &editable}) box->resize(80, 80);
    EXPECT_NE(readOnly.grab().toImage(), editable.grab().toImage()) << "the hint shows only where it applies";
    EXPECT_EQ(editable.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseDClick(&readOnly, Qt::LeftButton);
    QTest::mouseDClick(&editable, Qt::LeftButton);
    // Both boxes were double-clicked, so a single chooser means the read-only one ignored it.
    EXPECT_EQ(dialogs.choosers.size(), 1u);
}

TEST(ComboBox, TheListFitsTheLongestEntryAndNeverTheBoxLess) {
    tsm::test::EnsureApplication();
    CMyComboBox combo;
    combo.resize(80, 24);
    const QString longest = "English (United States), Dolby Digital 5.1, forced subtitles";
    combo.addItems({"Off", longest});
    // Measured with the list's own font, which may differ from the box's.
    const int textWidth = QFontMetrics(combo.view()->font()).horizontalAdvance(longest);
    EXPECT_GT(combo.DropDownWidth(), textWidth);
    combo.show();
    combo.showPopup();
    // The box is just 80 wide, so this width has to come from the entry.
    EXPECT_GE(combo.view()->width(), textWidth);
    combo.hidePopup();
    CMyComboBox empty;
    empty.resize(150, 24);
    empty.show();
    empty.showPopup();
    // Without entries the box's own width of 150 is the lower bound.
    EXPECT_GE(empty.view()->minimumWidth(), 150);
    empty.hidePopup();
}

}  // namespace
