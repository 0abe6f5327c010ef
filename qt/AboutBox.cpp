/*
 * Builds a fixed-size dialog in its constructor. AboutBoxText supplies the caption and the two
 * texts as local 8-bit strings, converted here for display. A row holds the icon, the texts and
 * the button column. The dialog owns these widgets, as parent or through the layout, so the
 * destructor frees nothing itself.
 */
#include "AboutBox.h"

#include "AppDialogs.h"
#include "ProgramIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CAboutBox::CAboutBox(QWidget* owner) : QDialog(owner) {
    const AboutText text = AboutBoxText();
    setWindowTitle(QString::fromLocal8Bit(text.caption));
    // CustomizeWindowHint turns off the default title bar hints, so the frame gets just those
    // listed here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    auto* name = new QLabel(QString::fromLocal8Bit(text.versionLine), this);
    // Plain text keeps Qt from reading markup into angle brackets or ampersands.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("versionText"));
    auto* notice = new QLabel(QString::fromLocal8Bit(text.notice), this);
    notice->setTextFormat(Qt::PlainText);
    notice->setObjectName(QStringLiteral("authorText"));

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setDefault(true);
    okButton->setAutoDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(name);
    texts->addWidget(notice);
    texts->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(okButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 12, 12);
    layout->setSpacing(16);
    layout->addWidget(icon);
    // Stretch 1 gives spare width to the texts.
    layout->addLayout(texts, 1);
    layout->addLayout(buttons);
    // The box takes the size its texts need in the font it shows them in, and keeps it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CAboutBox::~CAboutBox() = default;
