/*
 * Puts rows straight into the test database and reads them back, past the repositories and their
 * checks. Tests can therefore set up states that the repositories refuse to create, such as a live
 * annotation on a deleted document. The add helpers build an insert record, mark it deleted on
 * request and wait for the write, so a row is in place when the call returns. The read helpers
 * apply no owner or deletion filter.
 */
#include "documents/learning_fixture.h"

#include <gtest/gtest.h>

namespace kestrine::test {

// The result is in local time. QDateTime compares instants, so it also equals the same moment
// given in UTC.
QDateTime secs(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds);
}

// Runs before the members are destroyed, so the database is closed while its temporary folder
// still exists. Members of derived fixtures, such as a repository, are already gone by then.
LearningFixture::~LearningFixture()
{
    await(db->close());
}

void LearningFixture::addNotebook(const QString& id, qint64 owner, bool deleted, qint64 level, bool archived,
    const QString& name, const QString& description)
{
    // The first group holds the columns an insert must supply, the second those that may be left
    // out. The version is not set here, and the tests count on it starting at 1.
    auto record = NotebooksCompanion::insert(
        { .id = id, .ownerId = owner, .name = name, .colorValue = 0xFFCFE3D5, .englishLevel = level },
        { .description = description, .archived = archived });
    if (deleted) {
        // A fixed time well before the default updatedAt of documents, so a deletion made by the
        // code under test can be told from one set up here.
        record.deletedAt = std::optional<QDateTime>(secs(1'600'000'000));
    }
    await(db->insert(std::move(record)));
}

void LearningFixture::addDocument(const QString& id, const QString& notebookId, qint64 owner, const QString& content,
    const QString& title, bool deleted, qint64 updatedAtSecs)
{
    // One text fills both content columns, so a fixture document starts out unedited.
    auto record = DocumentsCompanion::insert({ .id = id,
                                                 .notebookId = notebookId,
                                                 .ownerId = owner,
                                                 .title = title,
                                                 .originalContent = content,
                                                 .content = content },
        { .updatedAt = secs(updatedAtSecs) });
    if (deleted) {
        record.deletedAt = std::optional<QDateTime>(secs(1'600'000'000));
    }
    await(db->insert(std::move(record)));
}

void LearningFixture::addAnnotation(const QString& id, const QString& documentId, qint64 owner, qint64 start,
    qint64 end, const QString& selected, bool deleted, const QString& type)
{
    // The offsets are not compared with the document's text. A caller that needs a valid passage
    // must pass a matching one.
    auto record = AnnotationsCompanion::insert({ .id = id,
        .documentId = documentId,
        .ownerId = owner,
        .type = type,
        .colorValue = 0xFFFFC107,
        .selectedText = selected,
        .startOffset = start,
        .endOffset = end });
    if (deleted) {
        record.deletedAt = std::optional<QDateTime>(secs(1'600'000'000));
    }
    await(db->insert(std::move(record)));
}

void LearningFixture::addPosition(const QString& documentId, qint64 owner, qint64 offset, qint64 lastReadSecs)
{
    await(db->insert(ReadingProgressEntriesCompanion::insert({ .documentId = documentId, .ownerId = owner },
        { .characterOffset = offset, .lastReadAt = secs(lastReadSecs) })));
}

Notebook LearningFixture::notebookRow(const QString& id) const
{
    auto row = await(db->selectFirst<NotebooksTable>({ .where = NotebooksTable::id == id }));
    // A missing row is recorded as a failure but does not stop the test. The caller then gets a
    // default row, so further failures may follow from this one.
    EXPECT_TRUE(row.has_value()) << id.toStdString();
    return row.value_or(Notebook {});
}

Document LearningFixture::documentRow(const QString& id) const
{
    auto row = await(db->selectFirst<DocumentsTable>({ .where = DocumentsTable::id == id }));
    EXPECT_TRUE(row.has_value()) << id.toStdString();
    return row.value_or(Document {});
}

Annotation LearningFixture::annotationRow(const QString& id) const
{
    auto row = await(db->selectFirst<AnnotationsTable>({ .where = AnnotationsTable::id == id }));
    EXPECT_TRUE(row.has_value()) << id.toStdString();
    return row.value_or(Annotation {});
}

std::vector<ReadingProgressEntry> LearningFixture::positions(const QString& documentId) const
{
    // Covers all owners of the document, in order of owner id, and is empty when there are none.
    return await(
        db->select<ReadingProgressEntriesTable>({ .where = ReadingProgressEntriesTable::documentId == documentId,
            .orderBy = { ReadingProgressEntriesTable::ownerId.asc() } }));
}

} // namespace kestrine::test
