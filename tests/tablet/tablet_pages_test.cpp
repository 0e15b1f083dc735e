// Source pages, page import and capture drafts in the tablet repository.
#include "core/storage/stores.h"
#include "support/failure_text.h"
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// 10,485,760 bytes, the largest size still accepted; one byte more is refused.
constexpr qint64 kLimit = 10 * 1024 * 1024;
// One message answers for an empty list, too many pages, a page without text, and an image or
// photo that is empty or too large, as the cases below show.
const char* const kCheckPages = "请校对每页正文（最多 10 页，每张图片不超过 10 MB）";

// The photo and the crop get different default bytes, so reading a stored file back shows which of
// the two it holds.
CapturedPage page(const QString& text, const QString& raw = {}, QByteArray original = QByteArray("photo"),
    QByteArray image = QByteArray("crop"))
{
    return CapturedPage(std::move(original), std::move(image), { .text = text, .rawText = raw });
}

using TabletPagesTest = TabletTest;

TEST_F(TabletPagesTest, ImportJoinsTrimmedTextsAndNotesWhereEachPageStarts)
{
    // The draft has a title but no pages. After the import it is therefore the empty title, not
    // the empty page list, that proves the draft was removed.
    await(repo->saveDraft(s("nb"), s("draft"), std::make_shared<std::vector<CapturedPage>>()));
    const QString id
        = await(repo->importPages(s("nb"), s(" Scan "), { page(s("  ab \n"), s(" r1 ")), page(s("cde")) }));
    const auto documents = documentRows();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(documents[0].id, id);
    // Each text is trimmed, then they are joined with a blank line: "ab", two line breaks, "cde".
    EXPECT_EQ(documents[0].content, s("ab\n\ncde"));
    // Raw texts are joined the same way but not trimmed, so " r1 " keeps its spaces and the second
    // page, which has none, adds nothing after the separator.
    EXPECT_EQ(documents[0].originalContent, s(" r1 \n\n"));
    EXPECT_EQ(documents[0].sourceType, s("scan"));
    EXPECT_EQ(documents[0].title, s("Scan"));
    EXPECT_EQ(documents[0].ownerId, 7);

    const auto pages = pageRows();
    ASSERT_EQ(pages.size(), 2u);
    // The second page starts after the 2 characters of "ab" and the 2 of the separator, at 4.
    // Offsets count in the joined, trimmed content.
    const qint64 offsets[] { 0, 4 };
    const char* transcripts[] { "ab", "cde" };
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].pageNumber, i + 1);
        EXPECT_EQ(pages[i].startOffset, offsets[i]);
        EXPECT_EQ(pages[i].transcript, s(transcripts[i]));
        // Cutting the content at the stored offset must give back the transcript. This ties the
        // two together whatever the separator is.
        EXPECT_EQ(documents[0].content.mid(pages[i].startOffset, pages[i].transcript.size()), pages[i].transcript);
        EXPECT_EQ(pages[i].contentVersion, 1);
        EXPECT_EQ(pages[i].mappingKind, s("page"));
        EXPECT_TRUE(pages[i].assetKey.endsWith(s(".png")));
        ASSERT_TRUE(pages[i].originalAssetKey);
        EXPECT_TRUE(pages[i].originalAssetKey->endsWith(s(".jpg")));
        EXPECT_EQ(await(repo->readAsset(pages[i].assetKey)), QByteArray("crop"));
    }
    EXPECT_EQ(pages[0].rawTranscript, s(" r1 "));
    // Two pages with a photo and a crop each.
    EXPECT_EQ(assetRows().size(), 4u);
    // The draft is gone.
    const CaptureDraft draft = await(repo->loadDraft(s("nb")));
    EXPECT_TRUE(draft.pages.empty());
    EXPECT_EQ(draft.title, QString());
}

TEST_F(TabletPagesTest, ImportLimitsAtTheirBoundaries)
{
    const QByteArray full(kLimit, 'x');
    const QByteArray over(kLimit + 1, 'x');
    std::vector<CapturedPage> eleven;
    for (int i = 0; i < 11; ++i) {
        eleven.push_back(page(s("t")));
    }
    // The same pages without the last one, so the only difference between the refused and the
    // accepted import is the count.
    std::vector<CapturedPage> ten(eleven.begin(), eleven.end() - 1);
    // The size limit holds for each photo and each crop on its own. The blank text includes
    // U+3000, the ideographic space, which trimming has to treat as white space too.
    const struct {
        const char* name;
        std::vector<CapturedPage> pages;
        QString title;
        const char* failure;
    } cases[] {
        { "no pages", {}, s("T"), kCheckPages },
        { "eleven pages", eleven, s("T"), kCheckPages },
        { "a blank text", { page(s("a")), page(s(" \u3000\n")) }, s("T"), kCheckPages },
        { "an image over 10 MB", { page(s("a"), {}, QByteArray("p"), over) }, s("T"), kCheckPages },
        { "a photo over 10 MB", { page(s("a"), {}, over) }, s("T"), kCheckPages },
        { "an empty image", { page(s("a"), {}, QByteArray("p"), QByteArray()) }, s("T"), kCheckPages },
        { "title of 201", { page(s("a")) }, QString(201, QLatin1Char('t')), "标题需为 1～200 字，正文不能为空" },
        { "blank title", { page(s("a")) }, s("  "), "标题需为 1～200 字，正文不能为空" },
    };
    const auto draftPages = std::make_shared<std::vector<CapturedPage>>(std::vector { page(s("kept")) });
    await(repo->saveDraft(s("nb"), s("draft"), draftPages));
    // Taken after the draft is saved, because the draft has files of its own. The list is compared
    // after the refusals to show that they neither added nor removed one.
    const QStringList draftFiles = files();
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf(repo->importPages(s("nb"), c.title, c.pages)), s(c.failure)) << c.name;
    }
    // Nothing is left of a refusal, and the draft stays.
    EXPECT_TRUE(documentRows().empty());
    EXPECT_TRUE(pageRows().empty());
    EXPECT_TRUE(assetRows().empty());
    EXPECT_EQ(files(), draftFiles);
    EXPECT_EQ(await(repo->loadDraft(s("nb"))).pages.size(), 1u);

    // At the limits: ten pages, images of exactly 10 MB, a title of 200.
    await(repo->importPages(s("nb"), QString(200, QLatin1Char('t')), ten));
    // Photo and crop are both at the limit here, 20 MB together, so sizes are not added up.
    await(repo->importPages(s("nb"), s("T"), { page(s("a"), {}, full, full) }));
    EXPECT_EQ(documentRows().size(), 2u);
    // Ten pages from the first import and one from the second.
    EXPECT_EQ(pageRows().size(), 11u);
}

TEST_F(TabletPagesTest, AFailedImportRemovesTheFilesItWrote)
{
    // Two pages need four files. Failing at the third leaves two already written, which the import
    // has to take away again.
    assets->failAtPut = 3;
    EXPECT_TRUE(failureOf(repo->importPages(s("nb"), s("T"), { page(s("a")), page(s("b")) })) == s("无法写入文件"));
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(documentRows().empty());
    EXPECT_TRUE(pageRows().empty());
    EXPECT_TRUE(assetRows().empty());
    // An import that goes through may add rows beyond the document and its pages, so the chapters
    // are checked as well.
    EXPECT_TRUE(await(data.db->select<StudyChaptersTable>()).empty());
    EXPECT_EQ(failureOf(repo->importPages(s("missing"), s("T"), { page(s("a")) })), s("笔记本不存在"));
}

TEST_F(TabletPagesTest, ADraftRoundTripWritesEachImageOnce)
{
    // The list is shared because saveDraft writes the keys of the stored files back into the
    // caller's pages. The next save relies on those keys.
    auto pages = std::make_shared<std::vector<CapturedPage>>();
    pages->push_back(CapturedPage(QByteArray("o1"), QByteArray("i1"),
        { .text = s("文一"), .rawText = s("raw"), .confidence = 0.5, .taskId = s("task") }));
    pages->push_back(page(s("two")));
    await(repo->saveDraft(s("nb"), s("标题"), pages));
    // Two pages, each with a photo and a crop.
    EXPECT_EQ(assets->puts, 4);
    EXPECT_TRUE((*pages)[0].originalKey && (*pages)[0].imageKey);
    (*pages)[1].text = s("two, typed on");
    await(repo->saveDraft(s("nb"), s("标题"), pages));
    // Only a text changed, and every page already had both keys, so nothing was stored again.
    EXPECT_EQ(assets->puts, 4);
    EXPECT_EQ(files().size(), 4);
    // Files of a draft have no asset rows; an import creates those.
    EXPECT_TRUE(assetRows().empty());

    const CaptureDraft loaded = await(repo->loadDraft(s("nb")));
    EXPECT_EQ(loaded.title, s("标题"));
    ASSERT_EQ(loaded.pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const CapturedPage& back = loaded.pages[i];
        const CapturedPage& sent = (*pages)[i];
        EXPECT_EQ(back.original, sent.original);
        EXPECT_EQ(back.image, sent.image);
        EXPECT_EQ(back.originalKey, sent.originalKey);
        EXPECT_EQ(back.imageKey, sent.imageKey);
        EXPECT_EQ(back.text, sent.text);
        EXPECT_EQ(back.rawText, sent.rawText);
        EXPECT_EQ(back.confidence, sent.confidence);
        EXPECT_EQ(back.state, sent.state);
        EXPECT_EQ(back.requestId, sent.requestId);
        EXPECT_EQ(back.taskId, sent.taskId);
    }
    // A replaced image is stored again, alone.
    (*pages)[1].image = QByteArray("recropped");
    (*pages)[1].imageKey.reset();
    // Resetting imageKey is what marks the new crop as not yet stored. The photo still has its key
    // and is skipped, so the count goes from 4 to 5.
    await(repo->saveDraft(s("nb"), s("标题"), pages));
    EXPECT_EQ(assets->puts, 5);

    // Cleared: no pages, and the files stay.
    await(repo->clearDraft(s("nb")));
    EXPECT_TRUE(await(repo->loadDraft(s("nb"))).pages.empty());
    // The fifth file is the new crop. The one it replaced is still there, as neither the save nor
    // the clearing deletes files.
    EXPECT_EQ(files().size(), 5);
}

TEST_F(TabletPagesTest, DraftRefusalsAndDamagedDrafts)
{
    EXPECT_EQ(failureOf(repo->saveDraft(s("missing"), s("t"), std::make_shared<std::vector<CapturedPage>>())),
        s("笔记本不存在"));
    EXPECT_EQ(failureOf(repo->loadDraft(s("missing"))), s("笔记本不存在"));
    EXPECT_EQ(failureOf(repo->clearDraft(s("missing"))), s("笔记本不存在"));

    // The list changed its length while a file was written: no draft row.
    auto pages = std::make_shared<std::vector<CapturedPage>>(std::vector { page(s("a")) });
    // The hook adds a page from inside the save, as a user could while a file is being written. It
    // holds the shared list by value, so the list lives as long as the hook.
    assets->afterPut = [pages] { pages->push_back(page(s("b"))); };
    EXPECT_FALSE(failureOf(repo->saveDraft(s("nb"), s("t"), pages)).isEmpty());
    // Removed so that later writes do not add pages too.
    assets->afterPut = {};
    EXPECT_FALSE(await(data.db->selectFirst<AppMetadataTable>()));

    // Keys read back from a draft are checked before they name a file.
    const auto put = [this](const char* value) {
        // Writes the row directly, past saveDraft, under the key of learner 7 and this notebook.
        // That is how a draft gets contents which the repository would not have written.
        await(data.db->insertOnConflictUpdate(
            AppMetadataCompanion::insert({ .key = Stores::captureDraft.of(7, s("nb")).text(), .value = s(value) })));
    };
    put(R"({"title":"t","pages":[{"original":"../../db/vellumix.sqlite","image":"x","text":"","rawText":"","confidence":null,"state":"draft","requestId":"r","taskId":null}]})");
    // The key climbs out of the asset folder, so the whole draft is refused before a file is
    // opened.
    EXPECT_EQ(failureOf(repo->loadDraft(s("nb"))), s("附件路径无效"));
    put("not json");
    EXPECT_TRUE(isPlainFailureText(failureOf(repo->loadDraft(s("nb")))));
    put(R"({"title":"t","pages":[{"original":"0190f3a2-7b1c-7def-8abc-0123456789ab.jpg","image":"0190f3a2-7b1c-7def-8abc-0123456789ab.png","text":"","rawText":"","confidence":null,"state":"draft","requestId":"r","taskId":null}]})");
    // Files gone from the asset folder cost their page its bytes, not the whole draft.
    const CaptureDraft missing = await(repo->loadDraft(s("nb")));
    ASSERT_EQ(missing.pages.size(), 1u);
    EXPECT_TRUE(captureFilesMissing(missing.pages[0]));
    // The key outlives the missing file, as do the page's other fields.
    EXPECT_EQ(missing.pages[0].imageKey, s("0190f3a2-7b1c-7def-8abc-0123456789ab.png"));
    EXPECT_EQ(missing.pages[0].requestId, s("r"));
    // The text of this key is stored in the database. If it changed, drafts saved earlier would no
    // longer be found.
    EXPECT_EQ(Stores::captureDraft.of(7, s("nb")).text(), s("capture.7.nb"));
}

TEST_F(TabletPagesTest, APdfDocumentGetsOneUnmappedPage)
{
    // The extension is in capitals, while the asset key checked below ends in lower case.
    StudyRepository::ImportSource pdf { .bytes = QByteArray("%PDF-1.7"), .fileName = s("Book.PDF") };
    const QString id = await(study->importDocument(s("nb"), s("T"), s("text"), s("text"), s("pdf"), pdf));
    await(repo->ensurePdf(id));
    // The second call must find the page of the first and add none.
    await(repo->ensurePdf(id));
    auto pages = pageRows();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].mappingKind, s("unmapped"));
    EXPECT_EQ(pages[0].pageNumber, 1);
    EXPECT_FALSE(pages[0].originalAssetKey);
    EXPECT_TRUE(pages[0].assetKey.endsWith(s(".pdf")));
    EXPECT_EQ(await(repo->readAsset(pages[0].assetKey)), QByteArray("%PDF-1.7"));

    const QString withoutBytes = await(study->importDocument(
        s("nb"), s("T"), s("text"), s("text"), s("pdf"), StudyRepository::ImportSource { .fileName = s("a.pdf") }));
    await(repo->ensurePdf(withoutBytes));
    // Without bytes there is no file to show, so the call succeeds without adding a page and the
    // count stays at 1.
    EXPECT_EQ(pageRows().size(), 1u);
    EXPECT_EQ(failureOf(repo->ensurePdf(s("missing"))), s("资料不存在"));
}

TEST_F(TabletPagesTest, BindingAPassageToAPage)
{
    // "fox" occurs at 4 and at 16, so the quote alone does not say which passage is meant.
    const QString id = await(repo->importPages(s("nb"), s("T"), { page(s("the fox and the fox")) }));
    const SourcePage first = pageRows().at(0);
    // Page numbers start at 1.
    EXPECT_EQ(failureOf(repo->bindPage(first, 0, s("fox"), 4)), s("原稿不存在"));
    EXPECT_EQ(failureOf(repo->bindPage(first, 2, s("owl"), 4)), s("请选择可定位的原文"));
    EXPECT_EQ(failureOf(repo->bindPage(first, 2, QString(), 4)), s("请选择可定位的原文"));
    // The offset picks the second "fox". The binding adds a row of its own that shares the first
    // page's file and leaves that page as it was.
    await(repo->bindPage(first, 2, s("fox"), 16));
    const auto pages = pageRows();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].mappingKind, s("manual"));
    EXPECT_EQ(pages[1].pageNumber, 2);
    EXPECT_EQ(pages[1].startOffset, 16);
    EXPECT_EQ(pages[1].transcript, s("fox"));
    EXPECT_EQ(pages[1].assetKey, first.assetKey);
    EXPECT_FALSE(pages[1].originalAssetKey);
    EXPECT_EQ(pages[1].documentId, id);
    // A row of another owner is not found.
    data.addNotebook(s("nb8"), 8);
    data.addDocument(s("doc8"), s("nb8"), 8, s("the fox"));
    // The copy names a document that learner 8 does own, and "fox" is at 4 in its text. Only the
    // page it was copied from belongs to learner 7, and that must be enough to refuse it.
    SourcePage foreign = first;
    foreign.documentId = s("doc8");
    EXPECT_EQ(failureOf(repositoryOf(8)->bindPage(foreign, 1, s("fox"), 4)), s("原稿不存在"));
}

TEST_F(TabletPagesTest, TheListFollowsPagesByNumber)
{
    const QString id = await(repo->importPages(s("nb"), s("T"), { page(s("one")), page(s("two")) }));
    std::optional<std::vector<SourcePage>> listed;
    // The subscription has to stay in scope for as long as updates are expected. It is declared
    // after `listed`, so it ends before the variable its callback writes to.
    auto subscription = repo->pages(id, [&](std::vector<SourcePage> rows) { listed = std::move(rows); });
    ASSERT_TRUE(waitUntil([&] { return listed && listed->size() == 2; }));
    // In the content "one", blank line, "two" the quote starts at 5. It is bound to page 1 on
    // purpose: the new row is the latest but has to be listed before page 2.
    await(repo->bindPage(listed->at(1), 1, s("two"), 5));
    ASSERT_TRUE(waitUntil([&] { return listed->size() == 3; }));
    EXPECT_EQ(listed->at(0).pageNumber, 1);
    EXPECT_EQ(listed->at(1).pageNumber, 1);
    EXPECT_EQ(listed->at(2).pageNumber, 2);
    std::optional<std::vector<SourcePage>> others;
    auto foreign = repositoryOf(8)->pages(id, [&](std::vector<SourcePage> rows) { others = std::move(rows); });
    // An optional tells an empty list that was delivered from no delivery yet. Checking a plain
    // vector would pass before the callback had run.
    ASSERT_TRUE(waitUntil([&] { return others.has_value(); }));
    EXPECT_TRUE(others->empty());
}

} // namespace
} // namespace kestrine::test
