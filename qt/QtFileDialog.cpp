#include "QtFileDialog.h"

#include "FileDialog.h"
#include "WindowPlacement.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QWindow>
#include <algorithm>

namespace {

QString Decoded(const std::string& path) {
    return QFile::decodeName(path.c_str());
}

std::string Encoded(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The dialog's parent, none; first Qt's settings are sent away, before the base class reads them.
QWidget* NoParentAndNoSettings() {
    KeepQtSettingsAway();
    return nullptr;
}

} // namespace

QSize FittedSize(const QSize& wanted, const QSize& minimum, const QSize& available) {
    return wanted.boundedTo(available).expandedTo(minimum);
}

void KeepQtSettingsAway() {
    // A folder below a device file: Qt can neither read a settings file there nor create one.
    static const bool keptAway = [] {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        return true;
    }();
    (void)keptAway;
}

CQtFileDialog::CQtFileDialog(bool openDialog, const std::string& title,
                             const std::string& defaultExtension, bool pathMustExist)
    : QFileDialog(NoParentAndNoSettings(), QString::fromLocal8Bit(title)), openDialog_(openDialog),
      defaultExtension_(defaultExtension), pathMustExist_(pathMustExist) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(openDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // No default suffix of Qt's own: Qt adds it even to a name that exists as typed.
}

QString CQtFileDialog::MissingFolderText(const QString& folder) {
    return tr("%1\nFolder not found.\nPlease verify the correct folder name was given.")
        .arg(folder);
}

void CQtFileDialog::accept() {
    const QStringList typed = selectedFiles();
    if (typed.size() == 1 && !QFileInfo(typed.front()).isDir()) {
        const QFileInfo name(typed.front());
        if (pathMustExist_ && !QFileInfo(name.path()).isDir()) {
            QMessageBox::warning(this, windowTitle(), MissingFolderText(name.path()));
            return;
        }
        const std::string asTyped = Encoded(name.filePath());
        const std::string completed = WithDefaultExtension(asTyped, defaultExtension_, openDialog_);
        if (completed != asTyped) {
            // The name box is what Qt's own checks read; a typed name is in it, with the focus,
            // where selectFile would leave it unchanged.
            if (auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                nameBox->setText(Decoded(completed));
            else
                selectFile(Decoded(completed));
        }
    }
    QFileDialog::accept();
}

void CQtFileDialog::showEvent(QShowEvent* event) {
    // Placed now that its size is final, on the screen of the window it belongs to; on a small
    // screen (or a large scale factor) it first shrinks as far as its contents allow.
    const QWindow* owner = windowHandle() != nullptr ? windowHandle()->transientParent() : nullptr;
    if (const QScreen* target = owner != nullptr ? owner->screen() : screen()) {
        const QRect area = target->availableGeometry();
        const QSize frame = frameGeometry().size() - size();
        const QSize fitted = FittedSize(size(), minimumSizeHint(), area.size() - frame);
        if (fitted != size())
            resize(fitted);
        const ScreenPoint at = CentredTopLeft({area.x(), area.y(), area.width(), area.height()},
                                              frameGeometry().width(), frameGeometry().height());
        move(at.x, at.y);
    }
    QFileDialog::showEvent(event);
}
