// The study page: its chapters and what each state allows, the confirmation before an analysis,
// submissions one after the other, the poll that rests while the page is covered, and merging.
#include "study/study_screen_fixture.h"

#include "app/app_router.h"
#include "core/navigation/locations.h"
#include "features/study/domain/study_screen_rules.h"
#include "features/study/presentation/study_chapter_card.h"
#include "features/study/presentation/study_chapter_dialogs.h"
#include "features/study/presentation/study_page.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/edit_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>

namespace kestrine::test {
namespace {

using namespace std::chrono_literals;

// Three paragraphs that the splitter keeps apart: about 3 900, 3 900 and 1 200 code units.
QString studyThreeChapters()
{
    // Each of the first two paragraphs is 3897 + 2 = 3899 code units with its blank line. Joining
    // any neighbours would pass the 4000 limit (3899 + 3899 = 7798, 3899 + 1200 = 5099), so every
    // paragraph becomes its own chapter.
    const QString paragraph = QString(3897, QLatin1Char('a')) + QStringLiteral("\n\n");
    return paragraph + paragraph + QString(1200, QLatin1Char('c'));
}

class StudyPageTest : public StudyScreenTest {
protected:
    StudyPage* page() { return find<StudyPage>(QStringLiteral("StudyPage")); }
    void openStudy(const QString& documentId)
    {
        open(locations::document(documentId).study());
        ASSERT_NE(page(), nullptr);
        // The page can be there before its chapters are loaded, so tests may touch cards once this
        // wait is over. The ASSERTs end this helper, not the calling test.
        ASSERT_TRUE(waitUntil([&] { return !page()->chapterCards().isEmpty(); }));
    }
    // The card is fetched anew on each call because the page may rebuild its cards after a change.
    // An index past the end gives null.
    StudyChapterCard* card(int index) { return page()->chapterCards().value(index); }
    void tick(int index) { card(index)->tickBox()->click(); }
    size_t taskPolls() { return stub.requestsTo("/api/tasks/9").size(); }
    // Moves the clock on by one poll period once the page's poll sleeps on it.
    void nextPoll()
    {
        // Time moved before the timer is set would not count towards it, and the poll would then
        // sleep through the step.
        ASSERT_TRUE(waitUntil([&] { return data.clock->pendingTimers() > 0; }));
        data.clock->advance(StudyPage::kPollPeriod);
        settle();
    }
    AlertDialog* confirmation() { return find<AlertDialog>(); }
};

TEST(StudyScreenRules, StatesShowTheirLabelAndAllowances)
{
    // An uploading chapter is both tickable and polled, so an interrupted submission can be
    // resumed by hand. Reshaping is allowed for drafts alone, and a stale chapter allows nothing.
    // An unknown state is shown under its own name and stays tickable, but is not polled.
    const struct {
        const char* state;
        const char* label;
        bool tickable, menu, reshape, polled;
    } cases[] = {
        { "draft", "未分析", true, true, true, false },
        { "uploading", "提交中 / 中断后可勾选恢复", true, true, false, true },
        { "queued", "排队中", false, true, false, true },
        { "running", "分析中", false, true, false, true },
        { "complete", "已完成", false, true, false, false },
        { "failed", "失败，可重试", true, true, false, false },
        { "stale", "正文已变更，旧结果过期", false, false, false, false },
        { "paused%2", "paused%2", true, true, false, false },
    };
    for (const auto& c : cases) {
        const ChapterStateRules rules = chapterStateRules(QString::fromUtf8(c.state));
        EXPECT_EQ(rules.label, QString::fromUtf8(c.label)) << c.state;
        EXPECT_EQ(rules.tickable, c.tickable) << c.state;
        EXPECT_EQ(rules.menuEnabled, c.menu) << c.state;
        EXPECT_EQ(rules.reshapeable, c.reshape) << c.state;
        EXPECT_EQ(rules.polled, c.polled) << c.state;
    }
    // The length is the distance between the offsets, 1010 - 10 = 1000. The "%2" in the state must
    // come through unchanged: a later arg() call on the finished text would take it for a
    // placeholder.
    ChapterInfo chapter;
    chapter.state = QStringLiteral("paused%2");
    chapter.startOffset = 10;
    chapter.endOffset = 1010;
    chapter.errorMessage = QStringLiteral("busy");
    EXPECT_EQ(chapterSubtitle(chapter), QString::fromUtf8("paused%2 · 1000 字符\nbusy"));
}

TEST(StudyScreenRules, TheConfirmationNamesChaptersLengthLevelAndCalls)
{
    // The chapters are laid end to end, because length is derived from offsets: 1000 + 2000 + 500
    // = 3500 characters. Two model calls are counted for each chapter, so three chapters give at
    // least 6.
    std::vector<ChapterInfo> chapters(3);
    const qint64 lengths[] = { 1000, 2000, 500 };
    qint64 start = 0;
    for (size_t i = 0; i < 3; ++i) {
        chapters[i].startOffset = start;
        chapters[i].endOffset = start + lengths[i];
        start += lengths[i];
    }
    EXPECT_EQ(analysisConfirmationText(chapters, 4),
        QString::fromUtf8("将上传 3 章、约 3500 字符到服务端进行 L4 学习分析。\n\n预计至少 6 "
                          "次模型调用；当前接口不提供精确额度，实际消耗取决于服务端配置。"));
}

TEST(StudyScreenRules, TheSplitTextKeepsOnePositionPerCodeUnit)
{
    // Cursor positions in the shown text serve as offsets into the stored text, so no character
    // may vanish. In "a\r\nb" the carriage return becomes a zero-width space before the line break
    // and the length stays 4. A lone carriage return becomes a line break itself.
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        { QStringLiteral("a\r\nb"), QStringLiteral("a") + QChar(0x200B) + QStringLiteral("\nb") },
        { QStringLiteral("a\rb\r"), QStringLiteral("a\nb\n") },
        { QStringLiteral("a\nb"), QStringLiteral("a\nb") },
    };
    for (const auto& c : cases) {
        const QString shown = study_dialogs::shownOneToOne(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.size(), c.text.size());
    }
}

TEST_F(StudyPageTest, ADocumentWithoutChaptersGetsThemOnOpening)
{
    // The document is added directly and not imported, so it has no chapters until the page opens.
    data.addDocument(s("doc"), s("nb"), owner, studyThreeChapters(), s("Three parts"));
    openStudy(s("doc"));
    ASSERT_EQ(page()->chapterCards().size(), 3);
    EXPECT_EQ(labelText(QStringLiteral("studyTitle")), s("Three parts"));
    // The 3899 characters are 3897 letters and the two line breaks, so the blank line belongs to
    // the chapter before it.
    EXPECT_EQ(card(0)->subtitleLabel()->text(), s("未分析 · 3899 字符"));
    EXPECT_FALSE(page()->startButton()->isEnabled());
    tick(0);
    EXPECT_TRUE(page()->startButton()->isEnabled());
    shoot(QStringLiteral("study_page_drafts"));
}

TEST_F(StudyPageTest, StatesDecideWhatCanBeTickedAndManaged)
{
    const QString id = importText(studyThreeChapters());
    const auto rows = chapterRows(id);
    // States are written before the page opens, one per chapter, so that a single view shows three
    // different sets of allowances.
    markSubmitted(rows[0].id, s("stale"));
    StudyChaptersCompanion failed;
    failed.errorMessage = std::optional<QString>(s("服务繁忙"));
    markSubmitted(rows[1].id, s("failed"), failed);
    markSubmitted(rows[2].id, s("complete"));
    openStudy(id);
    // Cards may appear before they show these states, so the test waits for the first label and
    // not just for the cards.
    ASSERT_TRUE(waitUntil([&] { return card(0)->subtitleLabel()->text().startsWith(s("正文已变更")); }));
    EXPECT_FALSE(card(0)->tickBox()->isEnabled());
    EXPECT_FALSE(card(0)->menuButton()->isEnabled());
    EXPECT_TRUE(card(1)->tickBox()->isEnabled());
    EXPECT_EQ(card(1)->subtitleLabel()->text(), s("失败，可重试 · 3899 字符\n服务繁忙"));
    // A failed chapter has already been sent, so its text may no longer be cut, but its title can
    // still be changed.
    EXPECT_FALSE(card(1)->menuAction(StudyChapterCard::kSplit)->isEnabled());
    EXPECT_TRUE(card(1)->menuAction(StudyChapterCard::kRename)->isEnabled());
    EXPECT_FALSE(card(2)->tickBox()->isEnabled());
    EXPECT_TRUE(card(2)->menuButton()->isEnabled());
    shoot(QStringLiteral("study_page_states"));
}

TEST_F(StudyPageTest, TheConfirmationNamesTheTickedChaptersAndTheNotebookLevel)
{
    data.addNotebook(s("nb4"), owner, false, 4);
    // The importText helper is tied to notebook "nb"; this document has to go into the level 4
    // notebook for the dialog to say L4.
    const QString id
        = await(repo->importDocument(s("nb4"), s("Level four"), studyThreeChapters(), studyThreeChapters(), s("text")));
    openStudy(id);
    // The first and last chapters add up to 3899 + 1200 = 5099 characters, and two chapters at two
    // calls each make 4. Leaving out the middle one shows that the sums follow the ticks.
    tick(0);
    tick(2);
    click(page()->startButton());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    // Gathers the text of every label, so the check does not depend on which label holds it and a
    // failure can print them all.
    QStringList texts;
    for (QLabel* label : confirmation()->findChildren<QLabel*>()) {
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(s("确认启动 AI 分析")));
    EXPECT_TRUE(texts.contains(s("将上传 2 章、约 5099 字符到服务端进行 L4 学习分析。\n\n预计至少 4 "
                                 "次模型调用；当前接口不提供精确额度，实际消耗取决于服务端配置。")))
        << texts.join(QLatin1Char('|')).toStdString();
    // "取消" sends nothing.
    click(confirmation()->button(0));
    EXPECT_EQ(confirmation(), nullptr);
    EXPECT_TRUE(stub.requestsUnder("/api/").empty());
    EXPECT_EQ(page()->selection().size(), 2);
}

TEST_F(StudyPageTest, AFailedSubmissionStaysTickedAndTheOthersGoOn)
{
    const QString id = importText(studyThreeChapters());
    // The route holds its own share of the counter, so the counter stays valid for as long as the
    // route does.
    auto uploads = std::make_shared<std::atomic<int>>(0);
    stub.on("POST", "/api/articles/import/text", [uploads](const StubRequest&) {
        const int n = ++*uploads;
        // Submissions run one at a time in chapter order, so the second upload is the middle
        // chapter's. Its reply is a failure that must not stop the third.
        return n == 2 ? StubResponse::json(Json { { "code", 500 }, { "message", "busy" } })
                      : StubResponse::json(studyOk({ { "id", 55 } }));
    });
    stub.onJson("POST", "/api/v1/mobile/articles/55/analyze", studyOk({ { "taskId", 9 } }));
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "RUNNING" } }));
    openStudy(id);
    // The id is noted before submitting, since cards can change while the states move on.
    const QString second = card(1)->chapterId();
    tick(0);
    tick(1);
    tick(2);
    click(page()->startButton());
    ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
    click(confirmation()->button(1));
    // Submitting is followed by a refresh pass. Waiting for both to end keeps the poll count below
    // from being read too early.
    ASSERT_TRUE(waitUntil([&] { return !page()->isSubmitting() && !page()->isRefreshing(); }));
    settle();
    EXPECT_EQ(uploads->load(), 3);
    // Submitted chapters lose their tick and the failed one keeps it, so pressing start again
    // would retry just that chapter.
    EXPECT_EQ(page()->selection(), QSet<QString> { second });
    EXPECT_EQ(page()->errorText(), s("部分章节提交失败，已成功章节保留。请检查网络后重试失败章节。"));
    ASSERT_TRUE(waitUntil([&] { return card(1)->subtitleLabel()->text().startsWith(s("失败，可重试")); }));
    EXPECT_TRUE(card(1)->tickBox()->isChecked());
    EXPECT_TRUE(card(1)->tickBox()->isEnabled());
    EXPECT_FALSE(card(0)->tickBox()->isEnabled());
    // The pass at the end asked about the two running chapters.
    EXPECT_EQ(taskPolls(), 2u);
    shoot(QStringLiteral("study_page_submitted"));
}

TEST_F(StudyPageTest, PollingRestsWhileAnotherPageCoversTheStudyPage)
{
    const QString id = importText(s("One short chapter."));
    markSubmitted(chapterRows(id)[0].id, s("running"));
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "RUNNING" } }));
    openStudy(id);
    // Opening the page asks nothing by itself; the first question comes after a full poll period.
    EXPECT_EQ(taskPolls(), 0u);
    nextPoll();
    ASSERT_TRUE(waitUntil([&] { return taskPolls() == 1; }));
    // The pass must be over before the page is covered, so that none of it runs on into the
    // covered phase.
    ASSERT_TRUE(waitUntil([&] { return !page()->isRefreshing(); }));

    // Pushing keeps the study page alive beneath the new one, unlike leaving it, so its poll timer
    // goes on.
    harness->router().push(locations::allCards());
    settle();
    // The timer is still armed while the page is covered, or nextPoll would fail. Two periods go
    // by, and each is skipped without a request.
    nextPoll();
    nextPoll();
    EXPECT_EQ(taskPolls(), 1u);

    harness->router().pop();
    settle();
    nextPoll();
    ASSERT_TRUE(waitUntil([&] { return taskPolls() == 2; }));
}

TEST_F(StudyPageTest, PollingRestsWhileTheApplicationIsSuspended)
{
    const QString id = importText(s("One short chapter."));
    markSubmitted(chapterRows(id)[0].id, s("running"));
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "RUNNING" } }));
    openStudy(id);
    // The signal is emitted by hand, which lets the page see a suspension without the test process
    // being suspended.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationSuspended);
    nextPoll();
    nextPoll();
    EXPECT_EQ(taskPolls(), 0u);
    // Hidden is not paused: the pass runs.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    nextPoll();
    ASSERT_TRUE(waitUntil([&] { return taskPolls() == 1; }));
    // The application object is shared across the process, so its listeners are told that it is
    // active again before the test ends.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
}

TEST_F(StudyPageTest, AFailedPollShowsItsText)
{
    const QString id = importText(s("One short chapter."));
    markSubmitted(chapterRows(id)[0].id, s("queued"));
    stub.onJson("GET", "/api/tasks/9", Json { { "code", 500 } });
    openStudy(id);
    // The refresh action starts a pass at once, with no need to move the clock. The reply has no
    // message of its own, so the shown text is the page's.
    click(page()->refreshAction());
    ASSERT_TRUE(waitUntil([&] { return !page()->errorText().isEmpty(); }));
    EXPECT_EQ(labelText(QStringLiteral("studyError")), s("任务查询中断；已提交任务会继续运行，联网后可刷新。"));
}

TEST_F(StudyPageTest, MergingWithAnAnalysedNeighbourIsRefused)
{
    const QString id = importText(studyThreeChapters());
    // The middle chapter is analysed and the first is still a draft. The first card therefore
    // offers merging, and the refusal has to come from looking at its neighbour.
    markSubmitted(chapterRows(id)[1].id, s("complete"));
    openStudy(id);
    ASSERT_TRUE(waitUntil([&] { return card(1)->subtitleLabel()->text().startsWith(s("已完成")); }));
    card(0)->menuAction(StudyChapterCard::kMerge)->trigger();
    ASSERT_TRUE(waitUntil([&] { return !page()->errorText().isEmpty(); }));
    EXPECT_EQ(page()->errorText(), s("只能合并相邻的未分析章节"));
}

TEST_F(StudyPageTest, ASplitNeedsAPlaceInsideTheChapter)
{
    const QString id = importText(s("First half of the chapter. Second half of it."));
    openStudy(id);
    // Ticked beforehand so that the empty selection at the end proves something: the split must
    // drop the tick.
    tick(0);
    card(0)->menuAction(StudyChapterCard::kSplit)->trigger();
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() != nullptr; }));
    // No place chosen: the cursor stands at the chapter's start.
    click(find<EditDialog>()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>()->error().has_value(); }));
    EXPECT_EQ(*find<EditDialog>()->error(), s("请选择章节内部的有效字符位置"));

    QPlainTextEdit* text = find<QPlainTextEdit>(QStringLiteral("splitText"));
    QTextCursor cursor = text->textCursor();
    // "First half of the chapter. " is 27 characters long with its closing space, so the cut falls
    // right before "Second".
    cursor.setPosition(27);
    text->setTextCursor(cursor);
    click(find<EditDialog>()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return page()->chapterCards().size() == 2; }));
    // Rows come sorted by start offset, so index 1 is the new second part.
    EXPECT_EQ(chapterRows(id)[1].startOffset, 27);
    EXPECT_TRUE(page()->selection().isEmpty());
}

TEST_F(StudyPageTest, RenamingTrimsAndRefusesAnEmptyTitle)
{
    const QString id = importText(s("A chapter to rename."));
    openStudy(id);
    card(0)->menuAction(StudyChapterCard::kRename)->trigger();
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() != nullptr; }));
    QLineEdit* field = find<QLineEdit>(QStringLiteral("renameField"));
    // Three spaces trim down to nothing. The refusal leaves the dialog open, which is why the same
    // field can be filled again below.
    field->setText(s("   "));
    click(find<EditDialog>()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>()->error().has_value(); }));
    EXPECT_EQ(*find<EditDialog>()->error(), s("章节标题不能为空"));
    field->setText(s("  Opening  "));
    click(find<EditDialog>()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return card(0)->titleLabel()->text() == s("Opening"); }));
}

TEST_F(StudyPageTest, AnUntouchedProofReadKeepsCarriageReturnsAndIsNoRevision)
{
    // A text widget keeps line breaks without their carriage returns, so reading the text back
    // from it would differ from the stored one. Just the title is changed here, and that must not
    // count as a change of the text.
    const QString text = s("First line of the text.\r\nSecond line of the text.\r\n");
    const QString id = importText(text);
    openStudy(id);
    const std::vector<StudyChapter> before = chapterRows(id);
    page()->reviseAction()->click();
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() != nullptr; }));
    find<QLineEdit>(QStringLiteral("reviseTitle"))->setText(s("New title"));
    click(find<EditDialog>()->saveButton());
    ASSERT_TRUE(waitUntil([&] { return find<EditDialog>() == nullptr; }));

    const std::vector<StudyChapter> after = chapterRows(id);
    ASSERT_EQ(after.size(), before.size());
    // A revision would show in these columns: losing the two carriage returns alone would make the
    // text two characters shorter and move the last end offset.
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].state, before[i].state);
        EXPECT_EQ(after[i].endOffset, before[i].endOffset);
    }
}

} // namespace
} // namespace kestrine::test
