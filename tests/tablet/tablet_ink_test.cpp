// Ink notes and their assets in the tablet repository.
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Not a real picture: the repository stores and returns the preview as plain bytes, so any
// non-empty content will do here.
const QByteArray kPreview("preview-png");

class TabletInkTest : public TabletTest {
protected:
    // "fox" stands at 0 and at 8, so a test can tell a stored selection from a plain search for
    // the first match.
    TabletInkTest() { data.addDocument(s("doc"), s("nb"), 7, s("fox and fox")); }

    InkNote onlyNote() const
    {
        const auto rows = inkRows();
        // This only records a failure and goes on; `at(0)` then throws on an empty result instead
        // of reading past its end. Deleted notes count as rows too.
        EXPECT_EQ(rows.size(), 1u);
        return rows.at(0);
    }
};

TEST_F(TabletInkTest, ANewNoteIsStoredWhereTheLearnerSelected)
{
    // Offset 8 is the second "fox". Storing 0 would mean that the quote had been searched for
    // instead of taking the learner's position.
    await(repo->saveInk(s("doc"), s("fox"), 8, drawing(), kPreview, std::nullopt));
    const InkNote note = onlyNote();
    EXPECT_EQ(note.startOffset, 8);
    EXPECT_EQ(note.contentVersion, 1);
    EXPECT_EQ(note.localVersion, 1);
    EXPECT_EQ(note.ownerId, 7);
    EXPECT_EQ(note.quote, s("fox"));
    // Compared in whole seconds, so a fraction lost in storage does not matter.
    EXPECT_EQ(note.updatedAt.toSecsSinceEpoch(), data.clock->now().toSecsSinceEpoch());
    EXPECT_TRUE(note.vectorKey.endsWith(s(".json")));
    EXPECT_TRUE(note.previewKey.endsWith(s(".png")));
    EXPECT_EQ(await(repo->readAsset(note.vectorKey)), drawing().encode());
    EXPECT_EQ(await(repo->readAsset(note.previewKey)), kPreview);
    const auto rows = assetRows();
    // Each save adds two assets, the strokes as JSON and the preview as PNG, expected in that
    // order.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mediaType, s("json"));
    EXPECT_EQ(rows[0].byteLength, drawing().encode().size());
    EXPECT_EQ(rows[1].mediaType, s("png"));
    EXPECT_EQ(rows[1].documentId, s("doc"));
}

TEST_F(TabletInkTest, ARevisionMovesTheAnchorOrRefusesTheSave)
{
    await(repo->saveInk(s("doc"), s("fox"), 8, drawing(), kPreview, std::nullopt));
    // The document was edited: the stored offset is no longer trusted, the quote stands once.
    revise(s("doc"), s("a fox here"), 2);
    // The caller still passes the old offset 8. Because the document's version changed, the quote
    // is searched for again and found at 2 in "a fox here".
    await(repo->saveInk(s("doc"), s("fox"), 8, drawing(), kPreview, onlyNote()));
    InkNote moved = onlyNote();
    EXPECT_EQ(moved.startOffset, 2);
    EXPECT_EQ(moved.contentVersion, 2);
    EXPECT_EQ(moved.localVersion, 2);

    // Two matches are refused like none. In "fox fox" the quote even stands at the given offset 0,
    // but after a change of version that does not decide between the two.
    for (const char* content : { "fox fox", "no animal" }) {
        revise(s("doc"), s(content), 3);
        EXPECT_EQ(failureOf(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, onlyNote())),
            s("引文已变更，无法定位；请返回重新选择"))
            << content;
    }
    EXPECT_EQ(onlyNote().localVersion, 2);
    // Two successful saves made two files each. The refused ones added nothing, and the files of
    // the first save are still there after the second.
    EXPECT_EQ(files().size(), 4);
    EXPECT_EQ(assetRows().size(), 4u);
}

TEST_F(TabletInkTest, TheSecondSaveFromOneOpenedNoteIsRefused)
{
    await(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, std::nullopt));
    // Read once and used for both saves below. The first raises the note's version from 1 to 2, so
    // the second comes with an outdated copy.
    const InkNote opened = await(repo->note(onlyNote().id));
    // Width 2 marks this save, so the final check can show that its drawing was kept and not the
    // refused one's.
    await(repo->saveInk(s("doc"), s("fox"), 0, drawing(2), kPreview, opened));
    EXPECT_EQ(
        failureOf(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, opened)), s("批注已更新，请重新打开"));
    // Created and saved once: four files stay, the note points at the last two.
    const InkNote note = onlyNote();
    EXPECT_EQ(note.localVersion, 2);
    EXPECT_EQ(files().size(), 4);
    EXPECT_EQ(InkDrawing::decode(await(repo->readAsset(note.vectorKey))), drawing(2));
    // A note moved to another document counts as changed too.
    data.addDocument(s("doc2"), s("nb"), 7, s("fox"));
    // `note` is current and "fox" does stand at 0 in the other document, so the different document
    // is the only reason left for refusing.
    EXPECT_EQ(failureOf(repo->saveInk(s("doc2"), s("fox"), 0, drawing(), kPreview, note)), s("批注已更新，请重新打开"));
}

TEST_F(TabletInkTest, RefusedDrawingsLeaveNothing)
{
    // In each case only the named part is wrong. Strokes without points count as nothing written,
    // just like having no strokes.
    const struct {
        const char* name;
        InkDrawing drawing;
        QByteArray preview;
        const char* failure;
    } cases[] {
        { "no strokes", InkDrawing {}, kPreview, "请先书写内容" },
        { "empty preview", drawing(), QByteArray(), "请先书写内容" },
        { "only strokes without points", InkDrawing { { InkStroke { 1, 3, {} } } }, kPreview, "请先书写内容" },
        { "width 40", drawing(40), kPreview, "无效笔宽" },
        { "coordinate outside", InkDrawing { { InkStroke { 1, 3, { { 2, 0, 0 } } } } }, kPreview, "无效笔迹坐标" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf(repo->saveInk(s("doc"), s("fox"), 0, c.drawing, c.preview, std::nullopt)), s(c.failure))
            << c.name;
    }
    // Checked once after all cases: a drawing is refused before any file or row is made for it.
    EXPECT_TRUE(inkRows().empty());
    EXPECT_TRUE(assetRows().empty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(TabletInkTest, AFailureAfterTheFirstFileRemovesIt)
{
    // A save makes two puts. Failing the second leaves one file already written, which the save
    // has to remove again.
    assets->failAtPut = 2;
    EXPECT_TRUE(
        failureOf(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, std::nullopt)) == s("无法写入文件"));
    // Two puts show that the first one went through, so the empty folder below is the result of
    // cleaning up.
    EXPECT_EQ(assets->puts, 2);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(assetRows().empty());
    EXPECT_TRUE(inkRows().empty());
}

TEST_F(TabletInkTest, DeletingAndReadingBack)
{
    await(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, std::nullopt));
    const InkNote note = onlyNote();
    await(repo->deleteInk(note.id));
    const InkNote deleted = onlyNote();
    EXPECT_TRUE(deleted.deletedAt.has_value());
    // Deleting counts as a change and raises the version, so copies opened earlier are outdated.
    EXPECT_EQ(deleted.localVersion, 2);
    EXPECT_EQ(deleted.updatedAt, note.updatedAt);
    // Deleting again, reading and saving all treat a deleted note as one that does not exist.
    EXPECT_EQ(failureOf(repo->deleteInk(note.id)), s("手写批注不存在"));
    EXPECT_EQ(failureOf(repo->note(note.id)), s("手写批注不存在"));
    EXPECT_EQ(failureOf(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, note)), s("手写批注不存在"));
    // The assets of a deleted note stay, rows and files.
    EXPECT_EQ(files().size(), 2);
    EXPECT_EQ(await(repo->readAsset(note.previewKey)), kPreview);

    // Another owner's repository does not find the key; a deleted document hides it.
    data.addNotebook(s("nb8"), 8);
    // This repository shares the database and storage root, so the refusal comes from the owner
    // alone.
    EXPECT_EQ(failureOf(repositoryOf(8)->readAsset(note.previewKey)), s("附件不存在"));
    await(data.db->update(DocumentsCompanion { .deletedAt = data.clock->now() }, DocumentsTable::id == s("doc")));
    EXPECT_EQ(failureOf(repo->readAsset(note.previewKey)), s("资料不存在"));
    EXPECT_EQ(failureOf(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, std::nullopt)), s("资料不存在"));
}

TEST_F(TabletInkTest, TheLocalLearnerCannotSaveAndSeesNoOtherNotes)
{
    await(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, std::nullopt));
    data.addNotebook(s("local-nb"), -1);
    data.addDocument(s("local-doc"), s("local-nb"), -1, s("a fox"));
    auto local = repositoryOf(-1);
    // The document belongs to this owner and "fox" stands at 2 in "a fox", so the document and the
    // quote are in order; the message is about the attachment path.
    EXPECT_EQ(
        failureOf(local->saveInk(s("local-doc"), s("fox"), 2, drawing(), kPreview, std::nullopt)), s("附件路径无效"));
    // Here the document belongs to owner 7. The other message shows that the document is checked
    // before the attachment path matters.
    EXPECT_EQ(failureOf(local->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, std::nullopt)), s("资料不存在"));
    EXPECT_EQ(inkRows().size(), 1u);
    // The folder itself is checked because `files()` could not tell a missing folder from an empty
    // one.
    EXPECT_FALSE(QDir(data.storage.documents() + s("/kestrine/assets/-1")).exists());
}

TEST_F(TabletInkTest, TheListFollowsNotesAndTheirDocument)
{
    // The optional separates "nothing delivered yet" from an empty list, so the first wait proves
    // that the subscription answers even without notes.
    std::optional<std::vector<InkNote>> listed;
    auto subscription = repo->notes(s("doc"), [&](std::vector<InkNote> rows) { listed = std::move(rows); });
    ASSERT_TRUE(waitUntil([&] { return listed && listed->empty(); }));
    await(repo->saveInk(s("doc"), s("fox"), 0, drawing(), kPreview, std::nullopt));
    await(repo->saveInk(s("doc"), s("fox"), 8, drawing(), kPreview, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return listed->size() == 2; }));
    await(repo->deleteInk(listed->at(0).id));
    ASSERT_TRUE(waitUntil([&] { return listed->size() == 1; }));
    // Only the notebook is marked as deleted; the remaining note and its document are untouched,
    // and yet the list has to empty.
    await(data.db->update(NotebooksCompanion { .deletedAt = data.clock->now() }, NotebooksTable::id == s("nb")));
    ASSERT_TRUE(waitUntil([&] { return listed->empty(); }));
    // The callback writes to `listed` by reference, so it is cancelled while that variable still
    // exists.
    subscription.cancel();
}

} // namespace
} // namespace kestrine::test
