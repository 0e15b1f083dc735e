// The import page: the live chapter count, the sources (file, web page), the failures it shows
// and what the save stores.
#include "study/study_screen_fixture.h"

#include "core/navigation/locations.h"
#include "features/study/presentation/import_page.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

class ImportPageTest : public StudyScreenTest {
protected:
    // Searches on each call instead of caching, so a page that has been replaced is not reached
    // through an old pointer.
    ImportPage* page() { return find<ImportPage>(QStringLiteral("ImportPage")); }
    void openImport() { open(locations::notebook(QStringLiteral("nb")).import()); }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = data.storage.path(name);
        // The QFile is closed when it leaves scope, which flushes the bytes before the caller
        // hands the path to the page.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    void waitIdle()
    {
        // A failed ASSERT leaves just this helper: after a timeout the calling test still runs its
        // own checks.
        ASSERT_TRUE(waitUntil([&] { return !page()->isBusy(); }));
        settle();
    }
};

TEST_F(ImportPageTest, TheChapterCountFollowsTheText)
{
    openImport();
    ASSERT_NE(page(), nullptr);
    // The texts have no paragraph break, so length alone decides the cuts. The cases sit on both
    // sides of the 4000 limit: 4000 characters fill one chapter and 4001 need a second, 8000 fill
    // two and 8001 need a third. An empty text counts as no chapter at all.
    const struct {
        QString text;
        int chapters;
    } cases[] = {
        { QString(), 0 },
        { QString(4000, QLatin1Char('a')), 1 },
        { QString(4001, QLatin1Char('a')), 2 },
        { QString(8000, QLatin1Char('a')), 2 },
        { QString(8001, QLatin1Char('a')), 3 },
    };
    for (const auto& c : cases) {
        page()->textField()->setPlainText(c.text);
        EXPECT_EQ(
            page()->chapterCountLabel()->text(), s("将按段落生成 %1 个章节，每章约 4000 字符以内。").arg(c.chapters))
            << c.text.size();
    }
}

TEST_F(ImportPageTest, ToldOfAnotherLearnerThePageDropsTheInputOfTheOneBefore)
{
    openImport();
    ASSERT_NE(page(), nullptr);
    // The pointer is kept on purpose: this same page object has to be emptied, and a new lookup
    // could pass on a freshly built page.
    ImportPage* import = page();
    import->urlField()->setText(s("https://anna.example/page"));
    import->titleField()->setText(s("anna's title"));
    import->textField()->setPlainText(s("anna's text"));
    // The next session is a signed-in one under another user id, so the page must react to a
    // change of learner and not to a sign-out.
    SessionSnapshot other = signedInSession();
    other.user->setId(8);
    service->switchTo(other);
    harness->container().notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(other));
    // The wait covers the text field alone. Title and address are checked right after it, so they
    // must have been cleared by then too.
    ASSERT_TRUE(waitUntil([import] { return import->textField()->toPlainText().isEmpty(); }))
        << "the next learner is shown the input of the one before";
    EXPECT_EQ(import->titleField()->text(), QString());
    EXPECT_EQ(import->urlField()->text(), QString());
}

TEST_F(ImportPageTest, ARefusedSaveKeepsTheInput)
{
    openImport();
    // The title stays empty while the text is valid, so it is the title part of the shared message
    // that applies here.
    page()->textField()->setPlainText(s("Some body text."));
    click(page()->saveButton());
    waitIdle();
    EXPECT_EQ(page()->errorText(), s("标题需为 1～200 字，正文不能为空"));
    EXPECT_EQ(labelText(QStringLiteral("importError")), page()->errorText());
    EXPECT_EQ(page()->textField()->toPlainText(), s("Some body text."));
    EXPECT_EQ(location(), locations::notebook(QStringLiteral("nb")).import());
}

TEST_F(ImportPageTest, PastedTextIsSavedAndItsStudyPageOpens)
{
    openImport();
    page()->titleField()->setText(s("  Pasted  "));
    page()->textField()->setPlainText(s("A pasted text."));
    click(page()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return location().endsWith(QStringLiteral("/study")); }));
    // Splitting at the slashes, field 0 is the empty piece before the leading slash, so in a path
    // shaped like /x/ID/study field 2 is the document id.
    const QString id = location().section(QLatin1Char('/'), 2, 2);
    const Document row = data.documentRow(id);
    // The spaces around the entered title are gone in the stored row.
    EXPECT_EQ(row.title, s("Pasted"));
    EXPECT_EQ(row.sourceType, s("text"));
    EXPECT_FALSE(row.sourceUri.has_value());
    EXPECT_EQ(row.originalContent, s("A pasted text."));
    EXPECT_EQ(chapterRows(id).size(), 1u);
}

TEST_F(ImportPageTest, AFileThenAWebPageSavesTheWebPage)
{
    openImport();
    // Sets the path that the file button's next click will pick.
    files->next = writeFile(QStringLiteral("story.txt"), QByteArray("Story from a file."));
    click(page()->fileButton());
    waitIdle();
    EXPECT_EQ(page()->textField()->toPlainText(), s("Story from a file."));
    EXPECT_EQ(page()->sourceKind(), s("file"));
    shoot(QStringLiteral("import_page_file"));

    stub.onJson(
        "POST", "/api/articles/crawl", studyOk({ { "title", "Web page" }, { "content", "Text of the page." } }));
    page()->urlField()->setText(s("  https://example.com/a  "));
    click(page()->fetchButton());
    waitIdle();
    // Stops the test if no request arrived, because front() on an empty list is undefined. The
    // body then shows that the address was trimmed before it was sent.
    ASSERT_EQ(stub.requestsTo("/api/articles/crawl").size(), 1u);
    EXPECT_EQ(stub.requestsTo("/api/articles/crawl").front().json(), Json({ { "url", "https://example.com/a" } }));
    EXPECT_EQ(page()->titleField()->text(), s("Web page"));
    EXPECT_EQ(page()->sourceKind(), s("url"));

    // Editing after the fetch separates the two stored texts: originalContent keeps what the
    // service delivered, while content takes the corrected wording.
    page()->textField()->setPlainText(s("Text of the page, proof-read."));
    click(page()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return location().endsWith(QStringLiteral("/study")); }));
    const Document row = data.documentRow(location().section(QLatin1Char('/'), 2, 2));
    EXPECT_EQ(row.sourceType, s("url"));
    EXPECT_EQ(row.sourceUri.value_or(QString()), s("https://example.com/a"));
    // The web page replaced the file as the source, so no bytes of story.txt may be stored with
    // the document.
    EXPECT_FALSE(row.originalBytes.has_value());
    EXPECT_EQ(row.originalContent, s("Text of the page."));
    EXPECT_EQ(row.content, s("Text of the page, proof-read."));
}

TEST_F(ImportPageTest, ImportFailuresShowTheirTexts)
{
    openImport();
    page()->titleField()->setText(s("Kept"));
    // An empty file passes the page's size check and is refused by the import.
    files->next = writeFile(QStringLiteral("empty.txt"), QByteArray());
    click(page()->fileButton());
    waitIdle();
    EXPECT_EQ(page()->errorText(), s("请选择 20 MB 以内的非空文件"));

    const QString big = writeFile(QStringLiteral("big.txt"), QByteArray("x"));
    // 20 MB is 20 × 1024 × 1024 = 20,971,520 bytes, so this is one byte too many. Resizing grows
    // the one-byte file without building that much data in memory.
    QFile(big).resize(20'971'521);
    files->next = big;
    click(page()->fileButton());
    waitIdle();
    EXPECT_EQ(page()->errorText(), s("请选择 20 MB 以内的文件"));

    // Nothing was written under this name, so reading the file fails, and the page reports a
    // failed selection rather than a failed import.
    files->next = data.storage.path(QStringLiteral("missing.txt"));
    click(page()->fileButton());
    waitIdle();
    EXPECT_EQ(page()->errorText(), s("文件选择失败，请重试"));

    // A file that is not UTF-8, and a service failure: the general text.
    files->next = writeFile(QStringLiteral("latin.txt"), QByteArray("caf\xe9"));
    // The byte 0xE9 at the end of the file opens a three-byte UTF-8 sequence that is never
    // completed.
    click(page()->fileButton());
    waitIdle();
    EXPECT_EQ(page()->errorText(), s("导入失败，请检查来源、文件编码或网络；也可粘贴文本。"));
    stub.onJson("POST", "/api/articles/crawl", Json { { "code", 500 }, { "message", "down" } });
    page()->urlField()->setText(s("https://example.com/b"));
    click(page()->fetchButton());
    waitIdle();
    EXPECT_EQ(page()->errorText(), s("导入失败，请检查来源、文件编码或网络；也可粘贴文本。"));
    // An address that is not one is the import's own refusal.
    page()->urlField()->setText(s("example"));
    click(page()->fetchButton());
    waitIdle();
    EXPECT_EQ(page()->errorText(), s("请输入完整的 HTTP 或 HTTPS 地址"));

    // None of the failures above may touch the title typed at the start, and the page must accept
    // another try.
    EXPECT_EQ(page()->titleField()->text(), s("Kept"));
    EXPECT_TRUE(page()->fetchButton()->isEnabled());
    shoot(QStringLiteral("import_page_error"));
}

TEST_F(ImportPageTest, ClosingThePageDuringAnImportDropsTheResult)
{
    // The route is stalled before the click, so the answer cannot arrive early and end the busy
    // state that the test checks.
    stub.stall("POST", "/api/articles/crawl");
    openImport();
    page()->urlField()->setText(s("https://example.com/a"));
    click(page()->fetchButton());
    EXPECT_TRUE(page()->isBusy());
    // Waiting for the request to reach the stub makes sure the import is under way when the page
    // is left.
    ASSERT_TRUE(waitUntil([&] { return stub.requestsTo("/api/articles/crawl").size() == 1; }));
    open(locations::allCards());
    EXPECT_EQ(find<ImportPage>(QStringLiteral("ImportPage")), nullptr);
}

} // namespace
} // namespace kestrine::test
