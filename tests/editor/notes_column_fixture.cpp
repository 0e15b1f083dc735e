/*
 * Puts a working editor column into a window whose storage, clock, session and platform services
 * are replaced through provider overrides. The constructor builds from the bottom up: overrides,
 * container, window with page and overlay host, page state, column; the destructor takes this down
 * in an order of its own. The helpers write notes and rows into the same storage and database that
 * the column reads, so a test prepares its data first and then calls open().
 */
#include "editor/notes_column_fixture.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/library_tables.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/file_dialog_providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/notes/data/local_note_file_store.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/overlay_host.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>
#include <QVBoxLayout>

namespace kestrine::test {

NotesColumnFixture::NotesColumnFixture(
    std::optional<SessionSnapshot> session, bool compact, QSize size, std::vector<ProviderOverride> overrides)
    : service(std::make_unique<ServiceSession>(stub, storage.path(QStringLiteral("preferences.ini")), session))
{
    // The session was copied for the service in the initializer list and is moved only below, so
    // these steps can't be swapped.
    std::vector<ProviderOverride> all = service->overrides();
    all.insert(all.end(),
        {
            storage.override(),
            appDatabaseProvider.overrideWithValue(db),
            clockProvider.overrideWithValue(clock),
            fixedSession(std::move(session)),
            textToSpeechProvider.overrideWithValue(std::static_pointer_cast<platform::TextToSpeech>(speech)),
            shareSheetProvider.overrideWithValue(std::static_pointer_cast<platform::ShareSheet>(shareSheet)),
            fileSelectorProvider.overrideWithValue(std::static_pointer_cast<platform::FileSelector>(files)),
        });
    all.insert(all.end(), std::make_move_iterator(overrides.begin()), std::make_move_iterator(overrides.end()));
    container = std::make_unique<ProviderContainer>(std::move(all));
    window = std::make_unique<QWidget>();
    window->resize(size);
    page = new QWidget(window.get());
    page->setGeometry(QRect(QPoint(0, 0), size));
    overlays = new OverlayHost(clock, window.get());
    overlays->setGeometry(QRect(QPoint(0, 0), size));
    // The state keeps raw pointers to the container, the navigator and the overlay host, so these
    // have to exist first.
    state = std::make_unique<NotesLibraryPageState>(PageContext { container.get(), navigator.get(), overlays }, page);
    column = new NotesEditorColumn(state.get(), compact, page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(column);
    window->show();
    // Page and host are siblings of the same size, so the host must lie on top for its dialogs to
    // cover the column.
    overlays->raise();
}

NotesColumnFixture::~NotesColumnFixture()
{
    // The window goes first because it deletes the column, which works on the state; the state in
    // turn uses the container. Left to the members' reverse order, the state would go before the
    // window.
    window.reset();
    state.reset();
    container.reset();
    // Closed while the temporary storage still exists, since that member is declared first and so
    // destroyed last.
    await(db->close());
}

// Wraps the data in a code 200 envelope and puts "/api" in front, so "/articles/crawl" answers
// "/api/articles/crawl". Failures need the stub itself.
void NotesColumnFixture::reply(const std::string& method, const std::string& path, const Json& data)
{
    stub.onJson(method, "/api" + path, Json { { "code", 200 }, { "data", data } });
}

// Adds only the article row, with no service id, and returns its id; the text needs writeNote().
qint64 NotesColumnFixture::addNote(const QString& noteId, const QString& title)
{
    return await(db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = std::optional<QString>(title),
            .fileName = std::optional<QString>(noteId + QStringLiteral(".md")) })));
}

QString NotesColumnFixture::notesFolder() const
{
    return await(container->read(appPathsProvider)->notes());
}

void NotesColumnFixture::writeNote(const QString& noteId, const QString& text) const
{
    await(LocalNoteFileStore(notesFolder()).save(noteId, text));
}

// Reads the file directly, past the editor, so unsaved edits don't show. A file that can't be
// opened reads as empty.
QString NotesColumnFixture::readNote(const QString& noteId) const
{
    QFile file(notesFolder() + QLatin1Char('/') + noteId + QStringLiteral(".md"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void NotesColumnFixture::open(const QString& noteId, std::optional<qint64> articleId, const QString& title)
{
    state->onSelectDoc(noteId, articleId, title);
    // A load that fails ends the wait as well, so a test can look at loadError() next.
    waitUntil([this] { return !column->editor()->session()->isLoading(); });
}

// A second call with the same name replaces the earlier file.
QString NotesColumnFixture::tempFile(const QString& name, const QByteArray& bytes) const
{
    const QString folder = storage.temporary() + QStringLiteral("/picked");
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

QString NotesColumnFixture::snackText() const
{
    return overlays->currentSnackBarText();
}

QWidget* NotesColumnFixture::topDialog() const
{
    return overlays->topModalContent();
}

} // namespace kestrine::test
