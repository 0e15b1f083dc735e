#pragma once

#include "core/async/clock.h"
#include "core/persistence/app_database.h"
#include "features/notes/notes_providers.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <memory>
#include <optional>

namespace kestrine::test {

// A notes library for one test: a database in a temporary storage root, the service stub behind
// the real client stack signed in as the fixed session says (ServiceSession: a request without that
// learner's token is refused), and a fake clock, with helpers that seed folders, articles and note
// files.
struct NotesFixture {
    TemporaryStorage storage;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(storage.path(QStringLiteral("db/vellumix.sqlite")));
    ServiceStub stub;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<ServiceSession> service;
    std::unique_ptr<ProviderContainer> container;

    // `session` none keeps the session loading.
    explicit NotesFixture(std::optional<SessionSnapshot> session = signedInSession());
    ~NotesFixture();

    // The key of whoever holds the session now, as a screen is told of them.
    LearnerKey learner() { return learnerKeyOf(*container); }
    // The value of a future provider once its current build ends (its error is thrown).
    template <class P> auto value(const P& provider) { return await(container->future(provider)); }
    // Answers a service path under "/api" with the envelope around `data`.
    void reply(const std::string& method, const std::string& path, const Json& data);

    qint64 addFolder(const QString& name, std::optional<qint64> parentId = std::nullopt,
        std::optional<qint64> sortOrder = std::nullopt, bool deleted = false);
    // An article row; `fileName` none leaves the column NULL.
    qint64 addArticle(ArticlesCompanion record);
    qint64 addNote(const QString& noteId, std::optional<qint64> folderId, const QString& title = QStringLiteral("Note"),
        const QString& sourceType = QStringLiteral("NOTE"));
    // Writes the note's file (and so decides whether it lists as encrypted).
    void writeNoteFile(const QString& noteId, const QString& text) const;
    void writeAttachmentFile(const QString& noteId, const QString& name, const QByteArray& bytes) const;
    QString notesFolder() const;
};

} // namespace kestrine::test
