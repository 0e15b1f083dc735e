#pragma once

#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/storage/restore_pause.h"
#include "features/notes/notes_providers.h"
#include "features/sync/data/sync_center.h"
#include "features/sync/sync_providers.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <map>
#include <memory>

namespace kestrine::test {

// A storage root with the real database provider (so a restore closes and reopens it), the
// service stub behind the real client stack signed in as the fixed session says (user 7 by default;
// ServiceSession: a request without that learner's token is refused) and a fake clock.
struct SyncCenterFixture {
    TemporaryStorage storage;
    ServiceStub stub;
    std::unique_ptr<ServiceSession> service;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<ProviderContainer> container;

    explicit SyncCenterFixture(
        std::optional<SessionSnapshot> session = signedInSession(), std::vector<ProviderOverride> more = {});
    ~SyncCenterFixture();

    std::shared_ptr<SyncCenter> centre() const { return container->read(syncCenterProvider); }
    std::shared_ptr<AppDatabase> db() const { return container->read(appDatabaseProvider); }
    QString rootPath(const QString& relative = {}) const;

    // A queued task of the account `owner` (by default the session's user).
    void addTask(const QString& status, const QString& uuid = {}, const QString& type = QStringLiteral("article"),
        const QString& op = QStringLiteral("update"), qint64 owner = 7);
    void setMetadata(const QString& key, const QString& value);
    QString metadata(const QString& key);
    // A few notes, an attachment, a picture and a file at the top.
    void seedLibrary();
    void write(const QString& relative, const QByteArray& bytes) const;
    static void writeAbsolute(const QString& path, const QByteArray& bytes);
    // Every file below the root by relative path, without the database's live companions.
    std::map<QString, QByteArray> files() const;

    // The bytes of a fresh database at the current schema.
    static QByteArray validDatabaseBytes();
};

} // namespace kestrine::test
