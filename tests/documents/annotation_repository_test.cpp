// Annotations: the passage check on creation, updates and deletions with versions, the type
// names, and the per-document list of one owner.
#include "documents/learning_fixture.h"

#include "features/annotations/data/drift_annotation_repository.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Adds a repository bound to owner -1 and two documents with the same text, one live and one
// soft-deleted, so that a refusal for the deleted one cannot come from the passage.
struct AnnotationsFixture : LearningFixture {
    // The base class is built first, so db and clock exist when this member takes them. It is also
    // destroyed before the base destructor closes the database.
    DriftAnnotationRepository repository { -1, db, clock };

    AnnotationsFixture()
    {
        addNotebook(s("nb"), -1);
        addDocument(s("doc"), s("nb"), -1, s("Hello"));
        addDocument(s("doc-deleted"), s("nb"), -1, s("Hello"), s("Gone"), true);
    }

    // Returns the failure text, or an empty string when the row was created. The repository takes
    // its arguments in another order than this helper: end comes before the note, and start comes
    // after the selected text. Swapping the two offsets would still compile.
    QString create(qint64 start, qint64 end, const QString& selected, const QString& document = QStringLiteral("doc"),
        qint64 owner = -1)
    {
        return failureOf(repository.create(
            0xFF00FF00, document, end, s("  note "), owner, selected, start, AnnotationType::question));
    }
};

TEST(AnnotationRepository, CreateAcceptsOnlyTheExactPassage)
{
    AnnotationsFixture f;
    const QString stale = s("原文选区已失效，请重新选择");
    // Offsets are half-open, so "ell" in "Hello" is 1 to 4. The text at the offsets must equal the
    // selection exactly, including case. The empty span is refused even though the text between 2
    // and 2 does equal the empty selection.
    const struct {
        const char* name;
        qint64 start;
        qint64 end;
        const char* selected;
        QString failure;
    } cases[] {
        { "whole content", 0, 5, "Hello", {} },
        { "end past the content", 0, 6, "Hello", stale },
        { "negative start", -1, 4, "Hell", stale },
        { "empty span", 2, 2, "", stale },
        { "case differs", 0, 5, "hello", stale },
        { "inner passage", 1, 4, "ell", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.create(c.start, c.end, s(c.selected)), c.failure);
    }
    // The offsets and text would fit here, so the refusal comes from the deleted document alone.
    EXPECT_EQ(f.create(0, 5, s("Hello"), s("doc-deleted")), s("资料不存在"));
    // Owner 7 differs from the repository's own -1, which is reported as a login problem before
    // anything is stored.
    EXPECT_EQ(f.create(0, 5, s("Hello"), s("doc"), 7), s("请重新登录"));
    // The select has no filter, so it counts rows of any state. Two rows match the two accepted
    // cases, and the refused calls left nothing behind.
    EXPECT_EQ(await(f.db->select<AnnotationsTable>()).size(), 2u);
}

TEST(AnnotationRepository, CreateStoresTypeByNameAndTrimsTheNote)
{
    AnnotationsFixture f;
    const QString id
        = await(f.repository.create(0xFF00FF00, s("doc"), 5, s("  note "), -1, s("Hello"), 0, AnnotationType::grammar));
    const Annotation row = f.annotationRow(id);
    EXPECT_EQ(row.type, s("grammar"));
    EXPECT_EQ(row.note, s("note"));
    EXPECT_EQ(row.ownerId, -1);
    EXPECT_EQ(row.localVersion, 1);
    EXPECT_EQ(row.syncStatus, s("localOnly"));
    EXPECT_EQ(id.size(), 36);
    // Index 14 is the version digit: eight digits, a dash, four digits and a dash come before it.
    EXPECT_EQ(id[14], QLatin1Char('7'));
}

TEST(AnnotationRepository, UpdateAndDeleteRaiseTheVersionAndKeepThePassage)
{
    AnnotationsFixture f;
    const QString id = await(f.repository.create(1, s("doc"), 4, s("n"), -1, s("ell"), 1, AnnotationType::question));
    // Moves the time away from that of creation, so that updatedAt below can only come from an
    // update.
    f.clock->advance(std::chrono::minutes(5));
    // A note of spaces is accepted here. Each update adds one to the version, so the two take it
    // from 1 to 3.
    await(f.repository.update(id, 2, s("   "), AnnotationType::inspiration));
    await(f.repository.update(id, 3, s(" again "), AnnotationType::important));
    Annotation row = f.annotationRow(id);
    EXPECT_EQ(row.localVersion, 3);
    EXPECT_EQ(row.type, s("important"));
    EXPECT_EQ(row.colorValue, 3);
    EXPECT_EQ(row.note, s("again"));
    EXPECT_EQ(row.syncStatus, s("dirty"));
    // The stored time is compared in whole seconds, hence the division of the clock's
    // milliseconds.
    EXPECT_EQ(row.updatedAt, secs(f.clock->nowMs() / 1000));
    // An update takes no offsets or text, so the passage must still be the one given at creation.
    EXPECT_EQ(row.startOffset, 1);
    EXPECT_EQ(row.endOffset, 4);
    EXPECT_EQ(row.selectedText, s("ell"));

    // Deletion is soft: the row can still be read with its deletion time, and it counts as one
    // more version, 3 to 4.
    await(f.repository.deleteAnnotation(id));
    row = f.annotationRow(id);
    EXPECT_EQ(row.localVersion, 4);
    EXPECT_TRUE(row.deletedAt);
    // Once deleted, the annotation is treated as missing by both calls, and neither may raise the
    // version again.
    EXPECT_EQ(failureOf(f.repository.update(id, 1, {}, AnnotationType::question)), s("批注不存在"));
    EXPECT_EQ(failureOf(f.repository.deleteAnnotation(id)), s("批注不存在"));
    EXPECT_EQ(f.annotationRow(id).localVersion, 4);
}

TEST(AnnotationRepository, AnAnnotationOfADeletedDocumentIsRefused)
{
    AnnotationsFixture f;
    // Inserted straight into the table, since create refuses a deleted document. The annotation
    // itself is live, so the refusal names the document.
    f.addAnnotation(s("on-deleted"), s("doc-deleted"), -1, 0, 5, s("Hello"));
    EXPECT_EQ(failureOf(f.repository.update(s("on-deleted"), 1, {}, AnnotationType::question)), s("资料不存在"));
    EXPECT_EQ(failureOf(f.repository.deleteAnnotation(s("on-deleted"))), s("资料不存在"));
    EXPECT_EQ(f.annotationRow(s("on-deleted")).localVersion, 1);
}

TEST(AnnotationType, NamesLabelsAndUnknownWords)
{
    // The first five rows pair each type with its stored name. The last three show the fallback:
    // an unknown word, a name in the wrong case and an empty string all read as understanding
    // instead of failing.
    const struct {
        const char* stored;
        AnnotationType type;
        const char* label;
    } cases[] {
        { "understanding", AnnotationType::understanding, "理解" },
        { "question", AnnotationType::question, "疑问" },
        { "important", AnnotationType::important, "重点" },
        { "grammar", AnnotationType::grammar, "语法" },
        { "inspiration", AnnotationType::inspiration, "启发" },
        { "highlight", AnnotationType::understanding, "理解" },
        { "Question", AnnotationType::understanding, "理解" },
        { "", AnnotationType::understanding, "理解" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(annotationTypeFromName(s(c.stored)), c.type);
        EXPECT_EQ(annotationTypeLabel(c.type), s(c.label));
    }
    EXPECT_EQ(annotationTypeText(AnnotationType::grammar), s("AnnotationType.grammar"));
}

TEST(AnnotationRepository, ListsTheOwnersLiveAnnotationsByOffsetAndFollowsWrites)
{
    AnnotationsFixture f;
    // The row with the larger offset goes in first, so the order below cannot come from insertion.
    // Its stored type is not a known name and must still be listed, as understanding.
    f.addAnnotation(s("late"), s("doc"), -1, 3, 5, s("lo"), false, s("highlight"));
    f.addAnnotation(s("early"), s("doc"), -1, 0, 2, s("He"));
    f.addAnnotation(s("other-owner"), s("doc"), 7, 0, 5, s("Hello"));
    f.addAnnotation(s("deleted"), s("doc"), -1, 1, 2, s("e"), true);
    // The callback keeps a reference to this vector. It is declared before the subscription and is
    // therefore destroyed after it.
    std::vector<std::vector<LearningAnnotation>> seen;
    auto subscription = f.repository.watchByDocument(
        s("doc"), [&seen](std::vector<LearningAnnotation> list) { seen.push_back(std::move(list)); });
    // The first list arrives without any write. It leaves out the row of owner 7 and the deleted
    // one, though both belong to the same document.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    ASSERT_EQ(seen.back().size(), 2u);
    EXPECT_EQ(seen.back()[0].id, s("early"));
    EXPECT_EQ(seen.back()[1].id, s("late"));
    EXPECT_EQ(seen.back()[1].type, AnnotationType::understanding);

    // A write through the repository makes the subscription deliver a second, complete list and
    // not just the change.
    await(f.repository.deleteAnnotation(s("early")));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    ASSERT_EQ(seen.back().size(), 1u);
    EXPECT_EQ(seen.back()[0].id, s("late"));
}

} // namespace
