/*
 * Builds the shared ground of the tablet tests: a database with one notebook of owner 7 and
 * repositories working on it. Saves through `repo` pass through the scripted store, where a test
 * can make a put fail or act between a put and its answer. The row and file helpers then read the
 * database and disk directly, past the repository's own filtering.
 */
#include "tablet/tablet_fixture.h"

#include "app/app_router.h"
#include "core/errors/file_system_error.h"
#include "core/navigation/locations.h"
#include "support/app_harness.h"

#include <QBuffer>

namespace kestrine::test {

QByteArray encodedPicture(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray plainPicture(int width, int height, QColor colour)
{
    // A new `QImage` has undefined pixels until it is filled, and this format stores no
    // transparency.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return encodedPicture(image);
}

void showNotebookPage(AppHarness& harness, const QString& under)
{
    const QString notebook = locations::notebook(QStringLiteral("nb"));
    if (under.isEmpty()) {
        harness.router().go(notebook);
    } else {
        harness.router().go(under);
        // The lower page must be in place before the notebook is pushed over it, so that going
        // back leads there.
        harness.settle();
        harness.router().push(notebook);
    }
    harness.settle();
}

QCoro::Task<QString> ScriptedAssetStore::put(QByteArray bytes, QString extension)
{
    // The count rises before the comparison, so a failed put is counted too, and the default of 0
    // never matches.
    if (++puts == failAtPut) {
        throw FileSystemError(
            QStringLiteral("Cannot write file"), extension, QStringLiteral("No space left on device"));
    }
    auto storing = _files.put(std::move(bytes), std::move(extension));
    const QString key = co_await std::move(storing);
    // The file is already on disk here, but the caller does not have its key yet.
    if (afterPut) {
        afterPut();
    }
    co_return key;
}

TabletTest::TabletTest()
{
    data.addNotebook(QStringLiteral("nb"), 7);
    study = std::make_shared<StudyRepository>(data.db, 7, nullptr, data.clock);
    // The repository takes `study`, so that has to be made first.
    repo = std::make_shared<TabletRepository>(data.db, 7, assets, study, data.clock);
}

std::shared_ptr<TabletRepository> TabletTest::repositoryOf(qint64 owner)
{
    // This owner gets an unscripted store, so its puts neither count in `assets` nor fail on
    // request.
    auto ownStudy = std::make_shared<StudyRepository>(data.db, owner, nullptr, data.clock);
    return std::make_shared<TabletRepository>(
        data.db, owner, std::make_shared<FileAssetStore>(owner, data.storage.paths()), ownStudy, data.clock);
}

QStringList TabletTest::files(qint64 owner) const
{
    // A missing folder gives an empty list, just like an empty one.
    return QDir(data.storage.documents() + QStringLiteral("/kestrine/assets/") + QString::number(owner))
        .entryList(QDir::Files, QDir::Name);
}

std::vector<InkNote> TabletTest::inkRows() const
{
    return await(data.db->select<InkNotesTable>());
}

std::vector<LocalAsset> TabletTest::assetRows() const
{
    return await(data.db->select<LocalAssetsTable>());
}

std::vector<SourcePage> TabletTest::pageRows() const
{
    return await(data.db->select<SourcePagesTable>({ .orderBy = { SourcePagesTable::pageNumber.asc() } }));
}

std::vector<Document> TabletTest::documentRows() const
{
    return await(data.db->select<DocumentsTable>());
}

void TabletTest::revise(const QString& documentId, const QString& content, qint64 localVersion)
{
    // Writes the row directly, so stored notes and page rows keep their old offsets and versions.
    await(data.db->update(
        DocumentsCompanion { .content = content, .localVersion = localVersion }, DocumentsTable::id == documentId));
}

InkDrawing TabletTest::drawing(double width)
{
    // One stroke of two points; a different width gives a drawing that tests can tell apart.
    return InkDrawing { { InkStroke { 4280826725, width, { { 0.1, 0.2, 0.5 }, { 0.3, 0.4, 0.6 } } } } };
}

} // namespace kestrine::test
