// The picture of the collection in the clients view, through the real widget: above the list,
// drawn from the collection as it changes (an import, a removal), as high as its font asks, and
// saved as a screenshot at a small and a large font.

#include "ClientsViewAtFont.h"
#include "ClientsWindow.h"
#include "CollectionPictureView.h"
#include "ShellFixture.h"
#include "TimeZone.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <filesystem>

namespace {

constexpr std::int64_t kNow = 1'800'000'000; // 2027-01-15T08:00:00Z

class CollectionPictureTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        peers.now = kNow;
    }
    // A record seen every third day for two years, with credits of every size from a byte to
    // a gibibyte, and one never seen that holds the largest total.
    void ImportSpread() {
        std::vector<CreditRecord> records;
        for (std::uint32_t n = 0; n < 230; ++n)
            records.push_back(MakeRecord({
                .hash = HashFor(n + 1),
                .uploaded = n % 7 == 0 ? 0 : std::uint64_t{1} << (n * 7 % 31),
                .downloaded = std::uint64_t{3} << (n * 11 % 33),
                .lastSeen = static_cast<std::uint32_t>(kNow - std::int64_t{n} * 3 * 86400 +
                                                       (n % 5) * 86400 * (n / 60)),
            }));
        records.push_back(MakeRecord({.hash = HashFor(999), .uploaded = ~std::uint64_t{0}}));
        WriteBytes(folder / "clients.met", NewMetBytes(records));
        Import(folder / "clients.met");
        dialogs.Clear();
    }
    CClientsWindow* Open() {
        frame->CommandAction(CommandId::kShowClients)->trigger();
        CClientsWindow* view = frame->clientsWindow;
        view->resize(1100, 700);
        view->show();
        return view;
    }
    static std::uint32_t MonthsTotal(const CollectionPicture& p) {
        std::uint32_t total = p.earlier + p.later;
        for (const PictureMonth& month : p.months)
            total += month.kept + month.expired;
        return total;
    }
    // The colour drawn in the middle of `box` of the picture, as the screen shows it.
    static QColor ColourAt(CCollectionPictureView* view, const PictureBox& box) {
        const QImage image = view->grab().toImage();
        const double ratio = image.devicePixelRatio();
        return image.pixelColor(static_cast<int>((box.left + box.right) / 2.0 * ratio),
                                static_cast<int>((box.top + box.bottom) / 2.0 * ratio));
    }

    TimeZone utc;
};

TEST_F(CollectionPictureTest, StandsAboveTheListAndIsDrawnFromTheCollectionAsItChanges) {
    CClientsWindow* view = Open();
    CCollectionPictureView* picture = view->picture;
    EXPECT_LT(picture->geometry().bottom(), view->tableView->geometry().top());
    EXPECT_EQ(picture->width(), view->tableView->width());
    EXPECT_EQ(MonthsTotal(picture->Picture()), 0u);

    ImportSpread();
    const CollectionPicture& shown = picture->Picture();
    EXPECT_EQ(MonthsTotal(shown), 231u);
    EXPECT_EQ(shown.earlier, 1u) << "the record never seen";
    EXPECT_EQ(shown.uploaded[kByteBins - 1], 1u);
    const PictureDrawing drawing = picture->Drawing();
    std::size_t expiredMonth = 0;
    while (shown.months[expiredMonth].expired == 0)
        ++expiredMonth;
    const PictureBox& newest = drawing.monthBars[kPictureMonths - 2];
    ASSERT_GT(newest.Height(), 2);
    EXPECT_EQ(ColourAt(picture, newest), picture->Colour(PictureInk::Kept));
    EXPECT_EQ(ColourAt(picture, drawing.monthBars[expiredMonth]),
              picture->Colour(PictureInk::Expired));
    EXPECT_EQ(ColourAt(picture, drawing.expiryLine), picture->Colour(PictureInk::ExpiryLine));
    EXPECT_EQ(ColourAt(picture, drawing.uploadedBars[kByteBins - 1]),
              picture->Colour(PictureInk::Uploaded));

    // Removing what the peers drop takes the grey bars away.
    dialogs.AnswerYes();
    view->removeDropped->click();
    for (const PictureMonth& month : picture->Picture().months)
        EXPECT_EQ(month.expired, 0u);
    EXPECT_EQ(picture->Picture().earlier, 0u);
    EXPECT_NE(ColourAt(picture, drawing.monthBars[expiredMonth]),
              picture->Colour(PictureInk::Expired));
}

// On a large collection the walk over every record would hold up the list: the view paints its
// rows first and the picture follows with the next turn of the event loop.
TEST_F(CollectionPictureTest, IsWorkedOutOnceTheListHasBeenPainted) {
    ImportSpread();
    CClientsWindow* view = Open();
    CCollectionPictureView* picture = view->picture;
    EXPECT_TRUE(picture->PictureDue());
    for (int turn = 0; turn < 100 && picture->PictureDue(); ++turn)
        QApplication::processEvents();
    EXPECT_FALSE(picture->PictureDue());
    EXPECT_EQ(MonthsTotal(picture->Picture()), 231u);
}

TEST_F(CollectionPictureTest, ItsHeightFollowsTheFont) {
    CClientsWindow* view = Open();
    int heights[2] = {};
    for (const int points : {8, 16}) {
        QFont font = view->font();
        font.setPointSize(points);
        view->setFont(font);
        view->resize(view->picture->minimumSizeHint().width() + 40, 900);
        QApplication::processEvents();
        const QFontMetrics metrics = view->picture->fontMetrics();
        EXPECT_EQ(view->picture->height(),
                  PictureHeight({metrics.averageCharWidth(), metrics.height(), {}}))
            << points << " pt";
        EXPECT_GE(view->picture->width(), view->picture->minimumSizeHint().width());
        heights[points == 16] = view->picture->height();
    }
    EXPECT_GT(heights[1], heights[0] * 17 / 10);
}

TEST_F(CollectionPictureTest, ScreenshotsAtASmallAndALargeFont) {
    ImportSpread();
    CClientsWindow* view = Open();
    std::filesystem::create_directories(RATIOBOOKS_SCREENSHOT_DIR);
    for (const int points : {8, 16}) {
        ShowClientsViewAtFont(*view, points, 24);
        QApplication::processEvents();
        // A grab is a second paint: the picture is worked out by then.
        const QImage shot = view->grab().toImage();
        EXPECT_FALSE(view->picture->PictureDue());
        const std::string path = std::string(RATIOBOOKS_SCREENSHOT_DIR) + "/clients-picture-" +
                                 std::to_string(points) + "pt.png";
        ASSERT_TRUE(shot.save(QString::fromStdString(path)));
        EXPECT_TRUE(FileExists(path));
    }
}

} // namespace
