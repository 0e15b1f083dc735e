/*
 * Builds and tears down the notes library that a test runs on: a provider container over a
 * temporary database, a fake clock, a fixed session and a stubbed service. The constructor merges
 * the fixture's own overrides with those of the service session, so code under test reads
 * everything through the container. The add helpers insert rows and the write helpers create
 * files. Neither does the other's part, so a note with content needs both. Each helper blocks
 * until its work is done.
 */
#include "notes/notes_fixture.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kestrine::test {

// The service session copies the session first; only then may the body move it into the fixed
// session override. The stub and the storage are declared before the service, so they exist when
// it is built.
NotesFixture::NotesFixture(std::optional<SessionSnapshot> session)
    : service(std::make_unique<ServiceSession>(stub, storage.path(QStringLiteral("preferences.ini")), session))
{
    std::vector<ProviderOverride> overrides {
        storage.override(),
        appDatabaseProvider.overrideWithValue(db),
        clockProvider.overrideWithValue(clock),
        fixedSession(std::move(session)),
    };
    for (ProviderOverride& each : service->overrides()) {
        overrides.push_back(std::move(each));
    }
    container = std::make_unique<ProviderContainer>(std::move(overrides));
}

NotesFixture::~NotesFixture()
{
    // The container goes before the database is closed, because the providers in it work on that
    // database.
    container.reset();
    await(db->close());
}

void NotesFixture::reply(const std::string& method, const std::string& path, const Json& data)
{
    // The "/api" prefix is added here, so callers pass "/sentences"; a test that registers on the
    // stub directly has to write the full path.
    stub.onJson(method, "/api" + path, Json { { "code", 200 }, { "data", data } });
}

qint64 NotesFixture::addFolder(
    const QString& name, std::optional<qint64> parentId, std::optional<qint64> sortOrder, bool deleted)
{
    return await(db->insert(FoldersCompanion::insert(
        { .name = name }, { .sortOrder = sortOrder, .parentId = parentId, .isDeleted = deleted })));
}

qint64 NotesFixture::addArticle(ArticlesCompanion record)
{
    return await(db->insert(std::move(record)));
}

qint64 NotesFixture::addNote(
    const QString& noteId, std::optional<qint64> folderId, const QString& title, const QString& sourceType)
{
    // The file name is the note id plus ".md", so "n1" is stored as "n1.md" and the page can get
    // the id back from it.
    return addArticle(ArticlesCompanion::insert({ .sourceType = sourceType },
        { .title = std::optional<QString>(title),
            .fileName = std::optional<QString>(noteId + QStringLiteral(".md")),
            .folderId = folderId }));
}

QString NotesFixture::notesFolder() const
{
    return await(container->read(appPathsProvider)->notes());
}

void NotesFixture::writeNoteFile(const QString& noteId, const QString& text) const
{
    await(LocalNoteFileStore(notesFolder()).save(noteId, text));
}

void NotesFixture::writeAttachmentFile(const QString& noteId, const QString& name, const QByteArray& bytes) const
{
    await(LocalNoteFileStore(notesFolder()).saveAttachment(noteId, name, bytes));
}

} // namespace kestrine::test
