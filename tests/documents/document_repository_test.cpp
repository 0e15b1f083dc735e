// Learning documents: reading for one owner, text import checks, and deletion with annotations and
// reading positions.
#include "documents/learning_fixture.h"

#include "features/documents/data/drift_document_repository.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

struct DocumentsFixture : LearningFixture {
    // Ids are predictable: new-1, new-2 and so on, one step for each call. The function uses ids,
    // which is initialized after the repository, so it must not be called while the repository is
    // being constructed.
    DriftDocumentRepository repository { -1, db, clock, [this] { return QStringLiteral("new-%1").arg(++ids); } };
    int ids = 0;

    DocumentsFixture()
    {
        addNotebook(s("nb"), -1);
        addNotebook(s("nb-gone"), -1, true);
        addNotebook(s("nb-seven"), 7);
    }
};

TEST(DocumentRepository, CreateTextChecksOwnerTitleContentAndNotebook)
{
    DocumentsFixture f;
    const QString title200(200, QLatin1Char('t'));
    // Title and content share one message, and both count as blank when only white space is left,
    // including the ideographic space U+3000. The title limit applies after trimming: the last
    // case passes 203 characters, of which 200 remain. A deleted, foreign or unknown notebook gets
    // the same sentence, so the caller cannot tell them apart.
    const struct {
        const char* name;
        qint64 owner;
        QString notebook;
        QString title;
        QString content;
        const char* failure;
    } cases[] {
        { "foreign owner, notebook exists", 7, s("nb"), s("T"), s("Body"), "请重新登录" },
        { "201-character title", -1, s("nb"), QString(201, QLatin1Char('t')), s("Body"),
            "标题需为 1～200 字，正文不能为空" },
        { "title of spaces", -1, s("nb"), s("   "), s("Body"), "标题需为 1～200 字，正文不能为空" },
        { "blank content", -1, s("nb"), s("T"), s(" \n\t\u3000"), "标题需为 1～200 字，正文不能为空" },
        { "soft-deleted notebook", -1, s("nb-gone"), s("T"), s("Body"), "笔记本不存在" },
        { "another owner's notebook", -1, s("nb-seven"), s("T"), s("Body"), "笔记本不存在" },
        { "unknown notebook", -1, s("nope"), s("T"), s("Body"), "笔记本不存在" },
        { "200 characters after trimming", -1, s("nb"), s("  ") + title200 + s(" "), s("Body"), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(f.repository.createText(c.content, c.notebook, c.owner, c.title)), s(c.failure));
    }
    // Only the last case wrote a row.
    EXPECT_EQ(await(f.db->select<DocumentsTable>()).size(), 1u);
    // The id new-1 also shows that the refused calls took no id, because the counter was still at
    // zero when the last case ran.
    EXPECT_EQ(f.documentRow(s("new-1")).title, title200);
}

TEST(DocumentRepository, CreateTextStoresTrimmedTitleAndContentAsGiven)
{
    DocumentsFixture f;
    // White space around the content must survive, since annotation offsets count characters of
    // the stored text. Only the title is trimmed.
    const QString content = s("\n  Hello world.  \n");
    const QString id = await(f.repository.createText(content, s("nb"), -1, s("  A title ")));
    const Document row = f.documentRow(id);
    EXPECT_EQ(row.title, s("A title"));
    EXPECT_EQ(row.content, content);
    EXPECT_EQ(row.originalContent, content);
    EXPECT_EQ(row.ownerId, -1);
    EXPECT_EQ(row.sourceType, s("text"));
    EXPECT_EQ(row.syncStatus, s("localOnly"));
    EXPECT_EQ(row.localVersion, 1);
    EXPECT_EQ(row.createdAt, secs(f.clock->nowMs() / 1000));
    // Both times come from the same clock value, so a new document does not look edited.
    EXPECT_EQ(row.updatedAt, row.createdAt);
    const auto found = await(f.repository.findById(id));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (LearningDocument { id, s("nb"), s("A title"), content, 1 }));
}

TEST(DocumentRepository, DocumentsOfOtherOwnersAreInvisible)
{
    DocumentsFixture f;
    f.addDocument(s("doc-seven"), s("nb-seven"), 7, s("Seven"));
    f.addDocument(s("doc-local"), s("nb"), -1, s("Local"));
    EXPECT_FALSE(await(f.repository.findById(s("doc-seven"))));
    EXPECT_TRUE(await(f.repository.findById(s("doc-local"))));
    // A second repository on the same database, so the owner is the only thing that differs.
    DriftDocumentRepository seven(7, f.db, f.clock);
    EXPECT_TRUE(await(seven.findById(s("doc-seven"))));
    EXPECT_FALSE(await(seven.findById(s("doc-local"))));
    // The refusal is the one for a document that does not exist, though the row is there for owner
    // -1.
    EXPECT_EQ(failureOf(seven.deleteDocument(s("doc-local"))), s("资料不存在"));
}

TEST(DocumentRepository, DeleteMarksDocumentAndLiveAnnotationsAndRemovesEveryPosition)
{
    DocumentsFixture f;
    f.addDocument(s("doc"), s("nb"), -1, s("Hello brave world"));
    // The spans follow the content: Hello is 0 to 5, brave 6 to 11 and world 12 to 17.
    f.addAnnotation(s("a1"), s("doc"), -1, 0, 5, s("Hello"));
    f.addAnnotation(s("a2"), s("doc"), -1, 6, 11, s("brave"));
    f.addAnnotation(s("a3"), s("doc"), 5, 12, 17, s("world")); // another owner's, deleted all the same
    f.addAnnotation(s("a4"), s("doc"), -1, 0, 5, s("Hello"), true);
    // With version 4 in place, the expected 5 proves that deletion adds one to the stored value.
    // If all rows started at 1, writing a fixed 2 would pass as well.
    await(f.db->executeRaw(s("UPDATE annotations SET local_version = 4 WHERE id = 'a2'"), {}, { s("annotations") }));
    f.addPosition(s("doc"), -1, 3, 1'700'000'100);
    f.addPosition(s("doc"), 5, 4, 1'700'000'100);
    // This annotation was deleted earlier. The copy is compared as a whole below, so its old
    // deletion time and version must both stay.
    const Annotation fourthBefore = f.annotationRow(s("a4"));

    f.clock->advance(std::chrono::hours(1));
    await(f.repository.deleteDocument(s("doc")));
    // The clock stands still during the deletion, so the document and its annotations must all
    // carry this one time.
    const QDateTime deletedAt = secs(f.clock->nowMs() / 1000);

    const Document document = f.documentRow(s("doc"));
    EXPECT_EQ(document.deletedAt, deletedAt);
    EXPECT_EQ(document.updatedAt, deletedAt);
    EXPECT_EQ(document.syncStatus, s("dirty"));
    EXPECT_EQ(document.localVersion, 2);
    const struct {
        const char* id;
        qint64 version;
    } marked[] { { "a1", 2 }, { "a2", 5 }, { "a3", 2 } };
    for (const auto& m : marked) {
        SCOPED_TRACE(m.id);
        const Annotation row = f.annotationRow(s(m.id));
        EXPECT_EQ(row.deletedAt, deletedAt);
        EXPECT_EQ(row.updatedAt, deletedAt);
        EXPECT_EQ(row.localVersion, m.version);
        EXPECT_EQ(row.syncStatus, s("dirty"));
    }
    EXPECT_EQ(f.annotationRow(s("a4")), fourthBefore);
    // The positions of owners -1 and 5 are both gone. Unlike annotations, they are removed from
    // the table and not just marked.
    EXPECT_TRUE(f.positions(s("doc")).empty());
    EXPECT_FALSE(await(f.repository.findById(s("doc"))));

    // A second deletion finds nothing and writes nothing.
    f.clock->advance(std::chrono::hours(1));
    EXPECT_EQ(failureOf(f.repository.deleteDocument(s("doc"))), s("资料不存在"));
    // The clock has moved on by an hour, so a repeated write would show in the times even if the
    // version stayed the same.
    EXPECT_EQ(f.documentRow(s("doc")), document);
}

TEST(DocumentRepository, DeleteInADeletedNotebookNamesTheNotebook)
{
    DocumentsFixture f;
    // The document itself is live and owned by -1. Only its notebook is deleted, and that is
    // enough to refuse the call and leave the row unmarked.
    f.addDocument(s("doc"), s("nb-gone"), -1, s("Text"));
    EXPECT_EQ(failureOf(f.repository.deleteDocument(s("doc"))), s("笔记本不存在"));
    EXPECT_FALSE(f.documentRow(s("doc")).deletedAt);
}

} // namespace
