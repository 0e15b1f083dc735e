#pragma once

#include "core/persistence/app_database.h"
#include "core/providers/provider_container.h"
#include "features/books/domain/learning_material.h"

#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_file_selector.h"
#include "support/fake_text_to_speech.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kestrine {
class HomePage;
class ImportMaterialDialog;
class MaterialCenterTab;
} // namespace kestrine

namespace kestrine::test {

// The root view on a temporary storage root with its own database, the service stub behind the
// real client stack signed in as the session says (ServiceSession: a request without that
// learner's token is refused), a fake clock and a fake file selector.
class HomeTest : public ::testing::Test {
protected:
    HomeTest();
    ~HomeTest() override;

    void start(std::optional<SessionSnapshot> session = signedInSession(), QSize size = QSize(1440, 900));
    void reply(const std::string& method, const std::string& path, const Json& data);
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    QString writeCover(const QString& name) const;
    // A material of the session's learner unless `userId` names another owner.
    qint64 insertMaterial(const QString& name, const QString& type, const QString& suffix, const QString& sourceType,
        std::optional<QString> cover = std::nullopt, const QString& category = QString(),
        std::optional<qint64> userId = std::nullopt);

    AppDatabase& db();
    ProviderContainer& container() { return harness->container(); }
    HomePage* homePage();
    MaterialCenterTab* centre();
    ImportMaterialDialog* dialog();
    QString snackBar();

    TemporaryStorage storage;
    QTemporaryDir files;
    ServiceStub stub;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
    // Further overrides a test adds before `start`.
    std::vector<ProviderOverride> extraOverrides;
    std::shared_ptr<FakeTextToSpeech> speech = std::make_shared<FakeTextToSpeech>();
    std::unique_ptr<ServiceSession> service;
    std::unique_ptr<AppHarness> harness;
};

} // namespace kestrine::test
