#pragma once

#include "core/persistence/app_database.h"
#include "features/quickcapture/data/shoot_store.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace kestrine::test {

// A quick-capture store over a database, a notes folder and a quick-capture folder in a temporary
// storage root, with a fixed clock.
class ShootStoreTest : public ::testing::Test {
protected:
    ShootStoreTest();
    ~ShootStoreTest() override;

    static QDateTime at(int month, int day, int hour, int minute, int second = 0, int ms = 0);
    ShootResult capture(ShootMode mode, const QDateTime& time, std::optional<QString> place = std::nullopt,
        ShootStyle style = ShootStyle::factual, const QByteArray& bytes = QByteArrayLiteral("jpeg-bytes"));
    // A capture saved by the learner whose rows name `userId` ("11" an account, "-1" the local
    // learner, none while the session loads), with `bytes` as the photo.
    ShootResult captureAs(
        std::optional<QString> userId, ShootMode mode, const QDateTime& time, const QByteArray& bytes);

    std::vector<Article> articles() const;
    std::vector<Attachment> attachments() const;
    std::optional<QString> noteText(const QString& docId) const;
    std::optional<QByteArray> indexBytes() const;
    std::optional<QByteArray> metaBytes(const QString& docId) const;
    QStringList noteFiles() const;

    TemporaryStorage storage;
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<NoteWriteGate> gate = std::make_shared<NoteWriteGate>(std::make_shared<RestorePause>());
    QString notesFolder;
    QString shootFolder;
    std::shared_ptr<ShootStore> store;
};

} // namespace kestrine::test
