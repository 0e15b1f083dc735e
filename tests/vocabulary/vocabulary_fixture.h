#pragma once

#include "core/persistence/app_database.h"
#include "features/vocabulary/domain/vocabulary_item.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <memory>
#include <optional>
#include <vector>

namespace kestrine::test {

// One row of `local_vocabularies` to put in; what is left out takes the table's default.
struct WordRow {
    qint64 owner = -1;
    QString word;
    std::optional<QString> status {};
    std::optional<QString> category {};
    std::optional<QString> frequency {};
    std::optional<QString> meaningCn {};
    qint64 articleId = 0;
    QString note {};
    // Seconds after the fixture's base time; later rows are newer.
    qint64 createdAt = 0;
    std::optional<QString> phonetic {};
};

// A vocabulary table in a temporary storage root with a clock that moves by hand.
struct VocabularyFixture {
    TemporaryStorage storage;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(storage.path(QStringLiteral("db/vellumix.sqlite")));
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

    static constexpr qint64 kBaseSecs = 1'690'000'000;

    ~VocabularyFixture();

    qint64 add(const WordRow& row) const;
    // `count` plain new words "w0", "w1", ... of the local learner, the last the newest.
    std::vector<qint64> addWords(
        int count, const QString& status = QStringLiteral("new"), qint64 firstCreated = 0) const;
    LocalVocabulary row(qint64 id) const;
    std::optional<LocalVocabulary> findRow(qint64 id) const;
    // Runs SQL on the file directly (a trigger that makes writes fail, for one).
    void exec(const QString& sql) const;
};

// The words of a list, in order.
QStringList wordsOf(const VocabularyList& items);

} // namespace kestrine::test
