// The About box shows every text in full, whatever the font.

#include "AboutBox.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Sets the program's font for one test, as the desktop's font setting does.
class ProgramFont {
  public:
    explicit ProgramFont(int points) : saved_(QApplication::font()) {
        QFont font = saved_;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~ProgramFont() { QApplication::setFont(saved_); }

  private:
    QFont saved_;
};

// The widget is as large as its text needs and lies wholly inside the box.
void ExpectShownInFull(const QWidget& box, const QWidget& part, const QString& what) {
    EXPECT_GE(part.width(), part.sizeHint().width()) << what.toStdString();
    EXPECT_GE(part.height(), part.sizeHint().height()) << what.toStdString();
    EXPECT_TRUE(box.rect().contains(part.geometry())) << what.toStdString();
}

} // namespace

class AboutBoxFontTest : public ::testing::TestWithParam<int> {};

TEST_P(AboutBoxFontTest, EveryTextShowsInFullAndTheBoxKeepsItsSize) {
    const ProgramFont font(GetParam());
    CAboutBox box(nullptr);
    box.show();
    QApplication::processEvents();
    int texts = 0;
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue; // the icon
        ++texts;
        ExpectShownInFull(box, *label, label->text());
    }
    EXPECT_EQ(texts, 2);
    ExpectShownInFull(box, *box.okButton, box.okButton->text());
    EXPECT_EQ(box.minimumSize(), box.maximumSize()); // not resizable
    box.close();
}

INSTANTIATE_TEST_SUITE_P(Points, AboutBoxFontTest, ::testing::Values(9, 11, 16, 24));
