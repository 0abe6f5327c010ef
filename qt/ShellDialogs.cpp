#include "ShellDialogs.h"

#include "QtFileDialog.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>
#include <QUrl>
#include <QWindow>

namespace {

QString Text(const std::string& text) {
    return QString::fromLocal8Bit(text);
}

QMessageBox::Icon IconOf(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Critical:
        return QMessageBox::Critical;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// "All Files (*.*)" means every file; on this platform that pattern is "*".
QString QtPattern(const std::string& pattern) {
    return pattern == "*.*" ? QStringLiteral("*") : QFile::decodeName(pattern.c_str());
}

// A type-list entry in Qt's form "description (patterns)". The patterns in parentheses are what
// Qt filters by, so a description that already ends in parentheses has them replaced.
QString QtNameFilter(const FileFilter& filter) {
    QString description = Text(filter.description).trimmed();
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
    return QUrl::fromLocalFile(QDir::cleanPath(QFile::decodeName(place.folder.c_str())));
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
                model->setData(index, Text(place.label), Qt::DisplayRole);
                model->setData(index, url.toLocalFile(), Qt::ToolTipRole);
            }
        }
    }
}

bool HasWildcard(const QString& name) {
    return name.contains(u'*') || name.contains(u'?');
}

} // namespace

QStringList QtNameFilters(const std::vector<FileFilter>& filters) {
    QStringList nameFilters;
    for (const auto& filter : filters)
        nameFilters << QtNameFilter(filter);
    return nameFilters;
}

void CQtShellDialogs::ShowMessage(QWidget* owner, const std::string& text,
                                  const std::string& caption, BoxIcon icon) {
    QMessageBox box(IconOf(icon), Text(caption), Text(text), QMessageBox::Ok, owner);
    box.exec();
}

bool CQtShellDialogs::AskYesNo(QWidget* owner, const std::string& text, const std::string& caption,
                               bool noIsDefault) {
    QMessageBox box(QMessageBox::Question, Text(caption), Text(text),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(noIsDefault ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

FileDialogAnswer CQtShellDialogs::RunFileDialog(const FileDialogRequest& request) {
    // No parent: the dialog centres itself on the screen, and the caller disables the main
    // window itself while the dialog is open.
    CQtFileDialog dialog(request.openDialog, request.title, request.defaultExtension,
                         request.pathMustExist);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog.setFileMode(request.openDialog && request.fileMustExist ? QFileDialog::ExistingFile
                                                                   : QFileDialog::AnyFile);
    const QStringList nameFilters = QtNameFilters(request.filters);
    if (!nameFilters.isEmpty())
        dialog.setNameFilters(nameFilters);

    // A wildcard pattern only names the folder to open; the first type filters the list.
    const QFileInfo initial(QFile::decodeName(request.initialFileName.c_str()));
    if (HasWildcard(initial.fileName())) {
        dialog.setDirectory(initial.path());
    } else if (!request.initialFileName.empty()) {
        dialog.setDirectory(initial.path());
        dialog.selectFile(initial.fileName());
    }

    AddPlaces(dialog, request.places);

    dialog.setWindowModality(Qt::ApplicationModal);
    if (request.parent != nullptr && request.parent->windowHandle() != nullptr) {
        dialog.winId(); // gives the dialog its window, so it can stay above the main window
        dialog.windowHandle()->setTransientParent(request.parent->windowHandle());
    }

    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (dialog.UndecodedChoice())
        return {true, *dialog.UndecodedChoice()};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    return {true, QFile::encodeName(chosen.front()).toStdString()};
}

void CQtShellDialogs::RunModal(QDialog& dialog) {
    dialog.exec();
}
