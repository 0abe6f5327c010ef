#include "QtFileDialog.h"

#include "ByteFile.h"
#include "CommandIds.h"
#include "FilePaths.h"
#include "PeerFolders.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QUrl>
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

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// "All Files (*.*)" means every file; on this platform that pattern is "*".
QString QtPattern(const std::string& pattern) {
    return pattern == "*.*" ? QStringLiteral("*") : Decoded(pattern);
}

// A type-list entry in Qt's form "description (patterns)". The patterns in parentheses are what
// Qt filters by, so a description that already ends in parentheses has them replaced.
QString QtNameFilter(const FileFilter& filter) {
    QString description = QString::fromLocal8Bit(filter.description).trimmed();
    if (description.endsWith(u')')) {
        const auto open = description.lastIndexOf(u'(');
        if (open >= 0)
            description = description.left(open).trimmed();
    }
    QStringList patterns;
    for (const auto& pattern : filter.patterns)
        patterns << QtPattern(pattern);
    return description + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

// The places after the dialog's own, each named by its label rather than by its last folder
// (several of eMule's are all called "config").
QUrl PlaceUrl(const FilePlace& place) {
    // Without the separator at the end, as the sidebar keeps its own places.
    return QUrl::fromLocalFile(QDir::cleanPath(Decoded(place.folder)));
}

void AddPlaces(QFileDialog& dialog, const std::vector<FilePlace>& places) {
    QList<QUrl> urls = dialog.sidebarUrls();
    for (const FilePlace& place : places) {
        const QUrl url = PlaceUrl(place);
        if (!urls.contains(url))
            urls << url;
    }
    dialog.setSidebarUrls(urls);
    const auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    QAbstractItemModel* model = sidebar != nullptr ? sidebar->model() : nullptr;
    if (model == nullptr)
        return;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const QUrl url = index.data(Qt::UserRole + 1).toUrl(); // the sidebar's own URL role
        for (const FilePlace& place : places) {
            if (url == PlaceUrl(place)) {
                model->setData(index, QString::fromLocal8Bit(place.label), Qt::DisplayRole);
                model->setData(index, url.toLocalFile(), Qt::ToolTipRole);
            }
        }
    }
}

bool HasWildcard(const QString& name) {
    return name.contains(u'*') || name.contains(u'?');
}

// The owner disabled for a scope, and enabled again however the scope is left; the focus it
// loses goes back where it was.
class CDisabledWhileOpen {
  public:
    explicit CDisabledWhileOpen(QWidget* owner) : focus_(QApplication::focusWidget()) {
        if (owner != nullptr && owner->isEnabled()) {
            owner->setEnabled(false);
            disabled_ = owner;
        }
    }
    ~CDisabledWhileOpen() {
        if (disabled_)
            disabled_->setEnabled(true);
        if (focus_)
            focus_->setFocus(Qt::OtherFocusReason);
    }
    CDisabledWhileOpen(const CDisabledWhileOpen&) = delete;
    CDisabledWhileOpen& operator=(const CDisabledWhileOpen&) = delete;

  private:
    QPointer<QWidget> focus_;
    QPointer<QWidget> disabled_;
};

} // namespace

std::vector<FileFilter> ParseFilter(const std::string& filter) {
    std::vector<FileFilter> filters;
    const std::vector<std::string> parts = Split(filter, '|');
    // An empty description ends the list ("||").
    for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2)
        filters.push_back({parts[i], Split(parts[i + 1], ';')});
    return filters;
}

QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
    QStringList nameFilters;
    for (const auto& filter : filters)
        nameFilters << QtNameFilter(filter);
    return nameFilters;
}

std::vector<FilePlace> PeerPlaces(const std::vector<PeerFolder>& folders) {
    std::vector<FilePlace> places;
    for (const PeerFolder& found : folders) {
        std::string label = PeerName(found.peer);
        const auto same = std::count_if(places.begin(), places.end(), [&](const FilePlace& p) {
            return p.label.starts_with(label);
        });
        if (same > 0)
            label += " (" + std::to_string(same + 1) + ")";
        places.push_back({label, found.folder});
    }
    return places;
}

std::string WithDefaultExtension(const std::string& pathName, const std::string& extension,
                                 bool openDialog) {
    const std::string name = SplitPath(pathName).name;
    if (extension.empty() || name.empty() || name.find('.') != std::string::npos)
        return pathName;
    // A name that exists as typed is the file the user means, in every dialog.
    if (PathExists(pathName))
        return pathName;
    std::string extended = pathName + "." + extension;
    // An open dialog keeps a name that exists in neither form, so the user is told about it.
    if (openDialog && !PathExists(extended))
        return pathName;
    return extended;
}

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

std::optional<ChosenFile> CQtFileDialog::Run(const FileDialogOptions& options, QWidget* owner,
                                             const std::vector<PeerFolder>& places) {
    const CDisabledWhileOpen disabled(owner);
    // No parent: the dialog centres itself on the screen, and its owner is disabled here.
    CQtFileDialog dialog(options, PeerPlaces(places), owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const std::string pathName = dialog.ChosenPath();
    if (pathName.empty())
        return std::nullopt;
    return ChosenFile{pathName, SplitPath(pathName).name};
}

CQtFileDialog::CQtFileDialog(const FileDialogOptions& options, const std::vector<FilePlace>& places,
                             QWidget* owner)
    : QFileDialog(NoParentAndNoSettings(), QString::fromLocal8Bit(options.title)),
      openDialog_(options.openDialog), defaultExtension_(PlainExtension(options.defaultExtension)),
      pathMustExist_((options.flags & DialogFlag::kPathMustExist) != 0) {
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(openDialog_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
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

    setOption(QFileDialog::DontConfirmOverwrite,
              (options.flags & DialogFlag::kOverwritePrompt) == 0);
    setFileMode(openDialog_ && (options.flags & DialogFlag::kFileMustExist) != 0
                    ? QFileDialog::ExistingFile
                    : QFileDialog::AnyFile);
    const QStringList nameFilters = QtNameFilters(ParseFilter(options.filter));
    if (!nameFilters.isEmpty())
        setNameFilters(nameFilters);

    // A wildcard pattern only names the folder to open; the first type filters the list.
    const std::string initialFileName = options.initialFileName.substr(0, kFileNameBufferSize - 1);
    const QFileInfo initial(Decoded(initialFileName));
    if (HasWildcard(initial.fileName())) {
        setDirectory(initial.path());
    } else if (!initialFileName.empty()) {
        setDirectory(initial.path());
        selectFile(initial.fileName());
    }

    AddPlaces(*this, places);

    setWindowModality(Qt::ApplicationModal);
    if (owner != nullptr && owner->windowHandle() != nullptr) {
        winId(); // gives the dialog its window, so it can stay above its owner
        windowHandle()->setTransientParent(owner->windowHandle());
    }
}

std::string CQtFileDialog::ChosenPath() const {
    if (undecodedChoice_)
        return WithDefaultExtension(*undecodedChoice_, defaultExtension_, openDialog_);
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty())
        return {};
    return WithDefaultExtension(Encoded(chosen.front()), defaultExtension_, openDialog_);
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
