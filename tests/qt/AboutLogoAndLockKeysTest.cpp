// The About box, the program icon, the logo picture and the lock-key panes.

#include "AboutBox.h"
#include "LockKeys.h"
#include "Pictures.h"
#include "ProgramIcon.h"
#include "ShellFixture.h"
#include "StringTable.h"
#include "TransparentBitmap.h"


#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <iterator>

// Checks what the main window and its small parts show, mostly by drawing into an image and
// comparing pixels with the picture resources. Tests on ShellTest work through a complete frame
// whose dialogs are recorded, and the others build one part alone. Light grey, C0C0C0, is the
// see-through colour of the logo, so tests draw on a blue canvas, where a blue pixel means that
// nothing was painted. The lock keys are read from a temporary folder laid out like the system's
// keyboard lights.
TEST_F(ShellTest, LogoClickAndHelpAboutBothOpenTheAboutBox) {
    QTest::mouseClick(frame->logoItem, Qt::LeftButton);
    frame->CommandAction(CommandId::kAppAbout)->trigger();
    const auto abouts = dialogs.Boxes(AppBox::Kind::About);
    ASSERT_EQ(abouts.size(), 2u);
    for (const AppBox& box : abouts)
        EXPECT_EQ(box.owner, PromptOwner::MainWindow);
    // Counts boxes of all kinds, so neither action may open anything besides the About box.
    EXPECT_EQ(dialogs.boxes.size(), 2u);
}

// At a scale factor of 2 a 32 x 32 icon is drawn from the 64 x 64 picture, not blown up from the
// 32 x 32 one; at 1 it is the program's own picture.
TEST(ProgramIcon, GivesThePictureDrawnForEachScale) {
    const QIcon icon = ProgramIcon();
    const struct {
        double scale;
        const char* picture;
    } cases[] = {{1.0, kIconResource}, {2.0, ":/ratiobooks/icons/ratiobooks-64.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const QImage drawn = icon.pixmap(QSize(32, 32), c.scale).toImage();
        const QImage expected = QImage(QString::fromLatin1(c.picture));
        // A missing resource loads as a null image. Without this check a missing picture could
        // match an equally empty icon.
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(drawn.size(), expected.size());
        // Both sides are brought to one format first, since a pixmap may store its pixels
        // differently from the loaded file.
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32),
                  expected.convertToFormat(QImage::Format_ARGB32));
    }
}

TEST(AboutBox, ShowsNameAndVersionWithOkAsTheDefaultButton) {
    CAboutBox box(nullptr);
    QStringList texts;
    for (const QLabel* label : box.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QString::fromStdString(AboutBoxText().versionLine)));
    ASSERT_NE(box.okButton, nullptr);
    EXPECT_EQ(box.okButton->text().toStdString(), "OK");
    EXPECT_TRUE(box.okButton->isDefault());
    // A dialog that was never shown is not visible either, so without this the Escape check would
    // pass without testing anything.
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
}

TEST(TransparentBitmap, LightGreyLetsTheBackgroundThrough) {
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(QColor(0xC0, 0xC0, 0xC0));
    // Drawing at (1, 1) shifts the picture by one pixel each way: this red pixel lands on canvas
    // (2, 1) and the black one from (2, 1) lands on (3, 2).
    picture.setPixel(1, 0, qRgb(0xFF, 0, 0));
    picture.setPixel(2, 1, qRgb(0, 0, 0));
    CTransparentBitmap bitmap;
    bitmap.Attach(picture);

    QImage canvas(6, 4, QImage::Format_RGB32);
    canvas.fill(qRgb(0, 0, 0xFF));
    {
        // The inner scope ends the painter, so that drawing is complete before the canvas is read.
        QPainter painter(&canvas);
        bitmap.DrawTransparent(painter, 1, 1, 0xC0C0C0);
    }
    EXPECT_EQ(canvas.pixel(2, 1), qRgb(0xFF, 0, 0));
    EXPECT_EQ(canvas.pixel(3, 2), qRgb(0, 0, 0));
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(0, 0, 0xFF)); // grey: the canvas shows
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 0, 0xFF)); // outside: untouched
}

TEST(TransparentBitmap, LogoIs240By18OnLightGreyInRedAndBlack) {
    CTransparentBitmap logo;
    ASSERT_TRUE(logo.Load(QString::fromLatin1(kLogoResource)));
    EXPECT_EQ(logo.Width(), 240);
    EXPECT_EQ(logo.Height(), 18);
    const QImage image = QImage(QString::fromLatin1(kLogoResource));
    // pixel() also returns the alpha byte, FF here, and the mask removes it before the comparison.
    EXPECT_EQ(image.pixel(0, 0) & RGB_MASK, 0xC0C0C0u);
    bool red = false, black = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y) & RGB_MASK;
            red = red || p == 0xFF0000u;
            black = black || p == 0x000000u;
        }
    EXPECT_TRUE(red);
    EXPECT_TRUE(black);
}

namespace {

// The standard 16-colour palette the pictures are drawn in.
bool IsStandardColour(QRgb colour) {
    // The entries have no alpha byte, so a colour is masked before it is looked up.
    static const QRgb kPalette[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                    0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                    0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    return std::find(std::begin(kPalette), std::end(kPalette), colour & RGB_MASK) !=
           std::end(kPalette);
}

} // namespace

TEST(TransparentBitmap, LogoComesTwiceAndThreeTimesTheSizeInTheSameColours) {
    // The factor is the scale rounded up to a whole number, with 3 as the largest: 1.25 takes the
    // double picture, and 4 still takes the triple one.
    const struct {
        double scale;
        double factor;
    } kScales[] = {{1, 1}, {1.25, 2}, {1.5, 2}, {2, 2}, {2.5, 3}, {3, 3}, {4, 3}};
    for (const auto& c : kScales) {
        SCOPED_TRACE(c.scale);
        CTransparentBitmap logo;
        ASSERT_TRUE(logo.Load(QString::fromLatin1(kLogoResource), c.scale));
        EXPECT_EQ(logo.Factor(), c.factor);
        EXPECT_EQ(logo.Width(), 240); // in the picture's own pixels
        EXPECT_EQ(logo.Height(), 18);
        const QImage& image = logo.Image();
        // For a factor of 3 this is 720 x 54, while Width and Height stay at 240 and 18.
        EXPECT_EQ(image.size(), QSize(240, 18) * c.factor);
        // Light grey where the picture's own background is, the rest in the 16 colours.
        EXPECT_EQ(image.pixel(0, 0) & RGB_MASK, 0xC0C0C0u);
        EXPECT_EQ(image.pixel(image.width() - 1, 0) & RGB_MASK, 0xC0C0C0u);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_TRUE(IsStandardColour(image.pixel(x, y))) << x << "," << y;
    }
}

TEST_F(ShellTest, AtTwiceThePixelsTheLogoIsItsLargerPicturePixelForPixel) {
    const QSize item = frame->logoItem->size();
    QImage canvas(item * 2, QImage::Format_RGB32);
    // With this ratio the item draws in its own units and fills the doubled canvas, two pixels for
    // each unit.
    canvas.setDevicePixelRatio(2);
    canvas.fill(qRgb(0, 0, 0xFF));
    // The empty flags leave out the widget's background, which would otherwise cover the blue that
    // see-through pixels are checked for.
    frame->logoItem->render(&canvas, QPoint(), QRegion(), QWidget::RenderFlags());
    const QImage larger(QStringLiteral(":/ratiobooks/logo@2x.png"));
    ASSERT_EQ(larger.size(), QSize(480, 36));
    const int top = canvas.height() - larger.height(); // on the bottom edge of the item
    int compared = 0;
    for (int y = 0; y < larger.height(); ++y)
        for (int x = 0; x < std::min(larger.width(), canvas.width()); ++x) {
            const QRgb source = larger.pixel(x, y) & RGB_MASK;
            const QRgb shown = canvas.pixel(x, top + y) & RGB_MASK;
            if (source == 0xC0C0C0u) {
                ASSERT_EQ(shown, 0x0000FFu) << x << "," << y;
            } else {
                ASSERT_EQ(shown, source) << x << "," << y;
                ++compared;
            }
        }
    // Guards against a pass in which hardly any coloured pixel was compared.
    EXPECT_GT(compared, 1000);
}

TEST(LockKeys, ReadFromTheKeyboardLightsAndUnknownWhenThereAreNone) {
    TempFolder leds;
    // Builds one light as a folder with a brightness file in it; the level includes the line end
    // that the reader has to cope with.
    const auto light = [&](const std::string& name, const char* level) {
        std::filesystem::create_directory(leds / name);
        WriteBytes(leds / (name + "/brightness"),
                   std::vector<u8>(level, level + std::strlen(level)));
    };
    light("input3::capslock", "1\n");
    light("input3::numlock", "0\n");
    light("input7::numlock", "0\n");
    const LockKeyState state = ReadKeyboardLights(leds.Path());
    EXPECT_EQ(state.caps, std::optional<bool>(true));
    EXPECT_EQ(state.num, std::optional<bool>(false));
    // No scroll light exists, so its state is unknown, which is different from off.
    EXPECT_FALSE(state.scroll.has_value());

    const LockKeyState none = ReadKeyboardLights(leds / "missing");
    // An optional tests true when it holds a value, even false, so this demands that all three are
    // unknown and not merely off.
    EXPECT_FALSE(none.caps || none.num || none.scroll);
}
