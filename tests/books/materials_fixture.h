#pragma once

#include "books/epub_fixture.h"
#include "core/persistence/app_database.h"
#include "core/providers/provider_container.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "support/fake_clock.h"
#include "support/service_session.h"
#include "support/service_stub.h"

#include <memory>
#include <optional>

namespace kestrine::test {

// The material store of one test: a database file and the storage root in temporary folders, the
// service stub behind the real client stack signed in as the session says (ServiceSession: a
// request without that learner's token is refused), a fake clock and a session (the local learner
// unless a test starts another with `useSession`).
class MaterialsTest : public EpubTest {
protected:
    MaterialsTest();
    ~MaterialsTest() override;

    void useSession(std::optional<SessionSnapshot> session);
    // Answers a service path under "/api" with the envelope around `data`.
    void reply(const std::string& method, const std::string& path, const Json& data);
    // A plain file in the temporary files folder.
    QString writeFile(const QString& relative, const QByteArray& bytes) const;
    // The names of the plain files in a folder of the storage root.
    QStringList filesIn(const QString& relative) const;

    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(storage.path(QStringLiteral("db/vellumix.sqlite")));
    ServiceStub stub;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<ServiceSession> service;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace kestrine::test
