/*
 * Shows Qt file dialogs for opening, saving and choosing a folder, and lets a coroutine wait for
 * the answer. The public methods pass their file mode and accept mode to run, which makes one
 * dialog per call, opens it without blocking and returns the selected paths once it has finished.
 * A cancelled dialog gives an empty list, which the methods with a single result turn into
 * nullopt. No state is kept between calls.
 */
#include "plugins/qt_file_selector.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace kestrine::runner {

namespace {

// Qt's file model writes its dates in the process's locale (C.UTF-8 gives "15 Dec 2024"); the
// dialog shows them in the application's, which speaks its other texts.
class FileDatesInAppLocale final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // QFileSystemModel orders its columns as name, size, type and date modified, counted from
        // 0.
        constexpr int kModifiedColumn = 3;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == kModifiedColumn) {
            // The index belongs to this proxy, and the file model can read only its own indexes,
            // hence the mapping.
            const QDateTime modified = files->lastModified(mapToSource(index));
            return modified.isValid() ? QLocale().toString(modified, QLocale::ShortFormat) : QString();
        }
        return QIdentityProxyModel::data(index, role);
    }
};

std::optional<QString> first(const QStringList& paths)
{
    if (paths.isEmpty()) {
        return std::nullopt;
    }
    return paths.first();
}

} // namespace

QStringList QtFileSelector::nameFilters(const std::vector<platform::FileTypeFilter>& filters)
{
    QStringList out;
    for (const platform::FileTypeFilter& filter : filters) {
        QStringList patterns;
        for (QString extension : filter.extensions) {
            extension = extension.trimmed();
            // Every leading dot goes: " .epub" and "..epub" both end as "epub", while the inner
            // dot of "tar.gz" stays.
            while (extension.startsWith(QLatin1Char('.'))) {
                extension.remove(0, 1);
            }
            if (!extension.isEmpty()) {
                patterns << QStringLiteral("*.") + extension;
            }
        }
        // A filter without a usable extension is dropped, since "Label ()" would match nothing.
        if (patterns.isEmpty()) {
            continue;
        }
        const QString label = filter.label.isEmpty() ? patterns.join(QLatin1Char(' ')) : filter.label;
        // Both texts go in with one arg call, so a "%2" inside a label is kept as text and not
        // filled in.
        out << QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
    }
    return out;
}

QCoro::Task<QStringList> QtFileSelector::run(
    QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, platform::FileDialogOptions options)
{
    // Without a parent, so that closing the main window cannot delete it under the waiting caller.
    QPointer<QFileDialog> dialog = new QFileDialog();
    // The dialog is the proxy's parent, so the proxy is deleted together with it.
    dialog->setProxyModel(new FileDatesInAppLocale(dialog));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setFileMode(mode);
    dialog->setAcceptMode(accept);
    if (mode == QFileDialog::Directory) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
    }
    const QStringList filters = nameFilters(options.filters);
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
    }
    // The directory comes before the suggested name, so that a bare name is taken as one in that
    // directory.
    if (!options.initialDirectory.isEmpty()) {
        dialog->setDirectory(options.initialDirectory);
    }
    if (!options.suggestedName.isEmpty()) {
        dialog->selectFile(options.suggestedName);
    }
    if (!options.title.isEmpty()) {
        dialog->setWindowTitle(options.title);
    }
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    // The dialog may have been deleted while this coroutine was suspended; the answer is then the
    // same as for a cancelled one.
    if (!dialog) {
        co_return QStringList {};
    }
    const QStringList selected = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList {};
    // With no parent, nothing else would delete the dialog.
    dialog->deleteLater();
    co_return selected;
}

QCoro::Task<std::optional<QString>> QtFileSelector::openFile(platform::FileDialogOptions options)
{
    co_return first(co_await run(QFileDialog::ExistingFile, QFileDialog::AcceptOpen, std::move(options)));
}

QCoro::Task<QStringList> QtFileSelector::openFiles(platform::FileDialogOptions options)
{
    co_return co_await run(QFileDialog::ExistingFiles, QFileDialog::AcceptOpen, std::move(options));
}

QCoro::Task<std::optional<QString>> QtFileSelector::pickFolder(platform::FileDialogOptions options)
{
    co_return first(co_await run(QFileDialog::Directory, QFileDialog::AcceptOpen, std::move(options)));
}

QCoro::Task<std::optional<QString>> QtFileSelector::saveFileLocation(platform::FileDialogOptions options)
{
    // AnyFile accepts a name that does not exist yet, which a save needs and ExistingFile would
    // refuse.
    co_return first(co_await run(QFileDialog::AnyFile, QFileDialog::AcceptSave, std::move(options)));
}

} // namespace kestrine::runner
