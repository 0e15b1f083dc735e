// The owner guard: which rows each owner finds, which sentence a refusal carries, and version raises.
#include "documents/learning_fixture.h"

#include "core/persistence/local_access.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Holds live rows for the owners -1 and 0 plus one broken link for each level: a deleted notebook,
// a deleted document and a notebook of another owner. Owner 0 is there to show that zero is an
// owner like any other and does not mean "no owner".
struct GuardFixture : LearningFixture {
    GuardFixture()
    {
        addNotebook(s("nb-local"), -1);
        addNotebook(s("nb-zero"), 0);
        addNotebook(s("nb-gone"), -1, true);
        addDocument(s("doc-local"), s("nb-local"), -1, s("Hello"));
        addDocument(s("doc-zero"), s("nb-zero"), 0, s("Zero"));
        addDocument(s("doc-in-gone"), s("nb-gone"), -1, s("Hidden"));
        addDocument(s("doc-deleted"), s("nb-local"), -1, s("Old"), s("Old"), true);
        // A live document of -1 filed in owner 0's notebook.
        addDocument(s("doc-foreign-nb"), s("nb-zero"), -1, s("Mixed"));
        addAnnotation(s("an-local"), s("doc-local"), -1, 0, 5, s("Hello"));
        // The annotation is live and only the document above it is deleted, so a guard that looked
        // at the annotation alone would let it through.
        addAnnotation(s("an-on-deleted"), s("doc-deleted"), -1, 0, 3, s("Old"));
        addAnnotation(s("an-in-gone"), s("doc-in-gone"), -1, 0, 6, s("Hidden"));
        addAnnotation(s("an-zero"), s("doc-zero"), 0, 0, 4, s("Zero"));
    }
};

TEST(LocalAccess, FindsOnlyLiveRowsOfItsOwnerAndNamesTheFirstLevelThatFails)
{
    GuardFixture f;
    enum class Level { Notebook, Document, Annotation };
    // The guard looks at the row itself first, then at its document, then at the notebook, and
    // reports the first one that is missing, deleted or owned by someone else. For example,
    // an-in-gone passes as an annotation and as a document and fails at the notebook, while
    // an-zero fails at once for owner -1.
    const struct {
        qint64 owner;
        Level level;
        const char* id;
        const char* failure; // "" when found
    } cases[] {
        { -1, Level::Notebook, "nb-local", "" },
        { -1, Level::Notebook, "nb-zero", "笔记本不存在" },
        { 0, Level::Notebook, "nb-zero", "" },
        { 0, Level::Notebook, "nb-local", "笔记本不存在" },
        { -1, Level::Notebook, "nb-gone", "笔记本不存在" },
        { -1, Level::Notebook, "unknown", "笔记本不存在" },
        { -1, Level::Document, "doc-local", "" },
        { -1, Level::Document, "doc-zero", "资料不存在" },
        { 7, Level::Document, "doc-local", "资料不存在" },
        { 0, Level::Document, "doc-zero", "" },
        { -1, Level::Document, "doc-deleted", "资料不存在" },
        { -1, Level::Document, "doc-in-gone", "笔记本不存在" },
        { -1, Level::Document, "doc-foreign-nb", "笔记本不存在" },
        { -1, Level::Annotation, "an-local", "" },
        { -1, Level::Annotation, "an-zero", "批注不存在" },
        { 0, Level::Annotation, "an-zero", "" },
        { -1, Level::Annotation, "an-on-deleted", "资料不存在" },
        { -1, Level::Annotation, "an-in-gone", "笔记本不存在" },
        { -1, Level::Annotation, "missing", "批注不存在" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.owner) + " " + c.id);
        // The owner is fixed when the guard is built, so each case needs its own.
        const LocalAccess access(*f.db, c.owner);
        QString failure;
        // The three calls return different row types. Only the failure text is kept, which gives
        // them a common result to compare.
        switch (c.level) {
        case Level::Notebook:
            failure = failureOf(access.notebook(s(c.id)));
            break;
        case Level::Document:
            failure = failureOf(access.document(s(c.id)));
            break;
        case Level::Annotation:
            failure = failureOf(access.annotation(s(c.id)));
            break;
        }
        EXPECT_EQ(failure, s(c.failure));
    }
    // The table above looks at refusals only. This shows that a successful call hands back the row
    // itself.
    EXPECT_EQ(await(LocalAccess(*f.db, -1).document(s("doc-local"))).content, s("Hello"));
}

TEST(LocalAccess, BumpRaisesTheVersionOfOneRowAndIgnoresUnknownIds)
{
    GuardFixture f;
    const LocalAccess access(*f.db, -1);
    const NotebooksTable notebooks;
    // Each call adds one to the stored version, so two calls take it from 1 to 3.
    await(access.bump(notebooks, s("nb-local")));
    await(access.bump(notebooks, s("nb-local")));
    // An unknown id is no error: the call completes and changes nothing. A caller that must know
    // whether the row exists has to look it up first.
    await(access.bump(notebooks, s("no-such-id")));
    EXPECT_EQ(f.notebookRow(s("nb-local")).localVersion, 3);
    // The other notebooks stay at 1, so the update is limited to the given id.
    EXPECT_EQ(f.notebookRow(s("nb-zero")).localVersion, 1);
    EXPECT_EQ(f.notebookRow(s("nb-gone")).localVersion, 1);
    const DocumentsTable documents;
    // This guard belongs to owner -1, yet the document of owner 0 is raised to 2. bump does not
    // look at the owner, so callers must have checked access before.
    await(access.bump(documents, s("doc-zero")));
    EXPECT_EQ(f.documentRow(s("doc-zero")).localVersion, 2);
}

} // namespace
