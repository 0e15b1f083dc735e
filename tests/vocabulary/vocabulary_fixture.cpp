/*
 * Fills and reads a vocabulary table for tests, blocking on each asynchronous database call with
 * await so that a test reads as plain steps in order. Rows go in through add, which addWords
 * repeats, and come back through findRow or row, all over the one database that the destructor
 * closes.
 */
#include "vocabulary/vocabulary_fixture.h"

namespace kestrine::test {

VocabularyFixture::~VocabularyFixture()
{
    await(db->close());
}

qint64 VocabularyFixture::add(const WordRow& row) const
{
    LocalVocabulariesCompanion optional;
    if (row.status) {
        optional.status = *row.status;
    }
    optional.category = row.category;
    optional.frequency = row.frequency;
    optional.meaningCn = row.meaningCn;
    optional.phonetic = row.phonetic;
    optional.note = row.note;
    // Creation times are offsets from the base, so createdAt = 5 is stored as second 1690000005;
    // updatedAt is the base itself for every row.
    optional.createdAt = QDateTime::fromSecsSinceEpoch(kBaseSecs + row.createdAt);
    optional.updatedAt = QDateTime::fromSecsSinceEpoch(kBaseSecs);
    return await(db->insert(LocalVocabulariesCompanion::insert(
        { .ownerId = row.owner, .articleId = row.articleId, .word = row.word }, std::move(optional))));
}

std::vector<qint64> VocabularyFixture::addWords(int count, const QString& status, qint64 firstCreated) const
{
    std::vector<qint64> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(add({ .word = QStringLiteral("w%1").arg(i), .status = status, .createdAt = firstCreated + i }));
    }
    return ids;
}

LocalVocabulary VocabularyFixture::row(qint64 id) const
{
    // Throws std::bad_optional_access when the id has no row; findRow is for rows that may be
    // missing.
    return findRow(id).value();
}

std::optional<LocalVocabulary> VocabularyFixture::findRow(qint64 id) const
{
    return await(db->selectFirst<LocalVocabulariesTable>({ .where = LocalVocabulariesTable::id == id }));
}

void VocabularyFixture::exec(const QString& sql) const
{
    await(db->executeRaw(sql, {}, { QStringLiteral("local_vocabularies") }));
}

QStringList wordsOf(const VocabularyList& items)
{
    QStringList words;
    for (const VocabularyItem& item : items) {
        words << item.word;
    }
    return words;
}

} // namespace kestrine::test
