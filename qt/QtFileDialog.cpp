#include "QtFileDialog.h"

#include "ByteFile.h"
#include "FileDialog.h"
#include "WindowPlacement.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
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

std::vector<std::string> NamesQtCannotShow(const std::vector<std::string>& names) {
    std::vector<std::string> undecoded;
    for (const std::string& name : names)
        if (Encoded(Decoded(name)) != name)
            undecoded.push_back(name);
    return undecoded;
}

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

    undecodedLabel_ = new QLabel(tr("Files named in another encoding:"), this);
    undecoded_ = new QListWidget(this);
    undecoded_->setObjectName(QStringLiteral("undecodedFiles"));
    undecoded_->setAccessibleName(undecodedLabel_->text());
    undecodedLabel_->setBuddy(undecoded_);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(undecodedLabel_, row, 0, 1, grid->columnCount());
        grid->addWidget(undecoded_, row + 1, 0, 1, grid->columnCount());
    }
    undecoded_->setMaximumHeight(undecoded_->fontMetrics().height() * 4);
    connect(this, &QFileDialog::directoryEntered, this, &CQtFileDialog::ListUndecodedFiles);
    connect(this, &QFileDialog::filterSelected, this, &CQtFileDialog::ListUndecodedFiles);
    // A name of that list goes into the name box, where Open or Enter takes it.
    connect(undecoded_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (auto* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); item && nameBox)
            nameBox->setText(item->text());
    });
    connect(undecoded_, &QListWidget::itemActivated, this, [this] { accept(); });
}

void CQtFileDialog::ListUndecodedFiles() {
    undecoded_->clear();
    // The patterns of the chosen type, "(*.met)" of "eMule clients.met (*.met)".
    QList<QRegularExpression> patterns;
    const QRegularExpression inParentheses(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    const auto found = inParentheses.match(selectedNameFilter());
    for (const QString& pattern :
         (found.hasMatch() ? found.captured(1) : QStringLiteral("*")).split(u' ', Qt::SkipEmptyParts))
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption);
    std::vector<std::string> names =
        NamesQtCannotShow(FileNamesIn(Encoded(directory().absolutePath())));
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const QString shown = QString::fromLatin1(name);
        if (std::none_of(patterns.begin(), patterns.end(),
                         [&](const QRegularExpression& p) { return p.match(shown).hasMatch(); }))
            continue;
        auto* item = new QListWidgetItem(shown, undecoded_);
        item->setData(Qt::UserRole, QByteArray::fromStdString(name));
    }
    undecodedLabel_->setVisible(undecoded_->count() > 0);
    undecoded_->setVisible(undecoded_->count() > 0);
}

QString CQtFileDialog::MissingFolderText(const QString& folder) {
    return tr("%1\nFolder not found.\nPlease verify the correct folder name was given.")
        .arg(folder);
}

void CQtFileDialog::accept() {
    // A name from the list of those Qt cannot carry, still as it stands in the name box.
    const QListWidgetItem* listed = undecoded_->currentItem();
    const auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (listed != nullptr && nameField != nullptr && nameField->text() == listed->text()) {
        std::string folder = Encoded(directory().absolutePath());
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        undecodedChoice_ = folder + listed->data(Qt::UserRole).toByteArray().toStdString();
        // Past QFileDialog's own accept, which would look for the name Qt cannot carry.
        QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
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
    ListUndecodedFiles(); // the folder and the type are set by now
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
