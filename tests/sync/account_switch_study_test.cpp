// Work of the study pages, the quiz, the wrong-question book, the official word books, the
// membership, the creator income and the settings keeps to the learner it began for when the
// session passes from Anna to Ben while the work waits: a request the stub holds, a dialog that Ben
// answers, or a page that stays open (rows of the switch runner). The stub answers each request by
// the token it carries, and what it holds for each account bears that account's mark.
#include "sync/account_switch_runner.h"

#include "core/async/completion.h"
#include "core/persistence/tables/learning_tables.h"
#include "core/persistence/tables/study_tables.h"
#include "features/income/presentation/income_account_dialog.h"
#include "features/income/presentation/income_page.h"
#include "features/income/presentation/income_summary_view.h"
#include "features/income/presentation/payment_account_card.h"
#include "features/member/member_providers.h"
#include "features/member/presentation/member_dialogs.h"
#include "features/member/presentation/member_purchase.h"
#include "features/quiz/presentation/quiz_config_view.h"
#include "features/quiz/presentation/quiz_generator.h"
#include "features/quiz/presentation/quiz_option_tile.h"
#include "features/quiz/presentation/quiz_page.h"
#include "features/quiz/presentation/quiz_question_view.h"
#include "features/quiz/presentation/wrong_question_card.h"
#include "features/quiz/presentation/wrong_questions_page.h"
#include "features/settings/presentation/llm_settings_section.h"
#include "features/settings/presentation/password_section.h"
#include "features/settings/presentation/profile_settings_section.h"
#include "features/settings/presentation/settings_message_card.h"
#include "features/settings/presentation/settings_page.h"
#include "features/study/presentation/import_page.h"
#include "features/study/presentation/study_chapter_card.h"
#include "features/study/presentation/study_page.h"
#include "features/study/study_providers.h"
#include "features/vocabulary/presentation/official_book_card.h"
#include "features/vocabulary/presentation/official_book_list.h"
#include "features/vocabulary/presentation/official_book_view.h"
#include "features/vocabulary/presentation/official_words_page.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace kestrine::test::study_switch {

// Builds the rows of the switch runner for the study and account screens. restRow gives each row
// its stub routes and a start step; startRest then seeds Anna's data, builds the screen and calls
// the row's own act function, which drives a page up to the point where its work waits. The act
// functions talk to the runner through SwitchRun: answer is what happens under Ben, said reads the
// page's message, ended tells that the work is over. Extra checks go through RestStart, which
// run.expect reads in the end together with database traces compared as plain text.
constexpr qint64 kAnnasArticle = 55;
constexpr qint64 kAnnasTask = 9;
// Short enough that the import cuts it into a single chapter, which seedAnnasDocument asserts and
// the pages count on when they wait for one chapter card.
const char* const kAnnaText = "anna reads a book every evening.";

// Compares addresses, so it holds only while Holdings point to the kAnna object itself. A copy of
// that account would count as Ben's.
bool isAnnas(const Holdings& h)
{
    return h.account == &kAnna;
}

// The user of each account as the service has it: its nickname marked with the account and `tag`.
void serveMe(ServiceStub& stub, const char* tag)
{
    // Copied into a string because the handler keeps it after this call has returned. With the tag
    // "late" Ben's nickname becomes "BEN late", with "me" it is "BEN me".
    const std::string mark = tag;
    serveByToken(stub, "GET", "/api/auth/me", [mark](const Holdings& h) {
        return Json { { "userId", h.account->id }, { "username", h.account->email },
            { "nickname", marked(h, " ") + mark }, { "onboardingComplete", true },
            { "llmEndpoint", "https://llm.example/" + marked(h, "") }, { "llmApiKey", marked(h, "-key") },
            { "llmModel", "deepseek-chat" } };
    });
}

// The answers chain into one another: the import gives article 55, its analysis gives task 9, its
// questions give task 12 and then question 801, whose answer route is below. Changing one id means
// changing the paths that carry it, here and in the table of rows. The state of task 9 is served
// by startRest, since it differs from row to row.
void serveStudy(ServiceStub& stub)
{
    serveByToken(stub, "POST", "/api/articles/import/text", [](const Holdings& h) {
        // Any account but Anna's gets 65, an id that none of the article paths here carries, so a
        // text uploaded with Ben's token can't pass for her article.
        return Json { { "id", isAnnas(h) ? kAnnasArticle : 65 } };
    });
    serveByToken(stub, "POST", "/api/v1/mobile/articles/55/analyze", [](const Holdings&) {
        return Json { { "taskId", kAnnasTask } };
    });
    serveByToken(stub, "GET", "/api/articles/55/annotations", [](const Holdings& h) {
        // The meaning bears the mark of the token that asked. The one word occurs in kAnnaText.
        return Json { { "words", Json::array({ { { "text", "anna" }, { "meaningCn", marked(h, " meaning") } } }) },
            { "sentences", Json::array() } };
    });
    serveByToken(stub, "POST", "/api/articles/crawl", [](const Holdings& h) {
        return Json { { "title", marked(h, " page") }, { "content", marked(h, " crawled text") } };
    });
    serveByToken(
        stub, "POST", "/api/articles/import/pdf", [](const Holdings& h) { return Json(marked(h, " parsed")); });
    serveByToken(stub, "POST", "/api/study/articles/55/reading", [](const Holdings&) { return Json(nullptr); });
    serveByToken(stub, "POST", "/api/articles/55/questions/generate", [](const Holdings&) {
        return Json { { "taskId", 12 } };
    });
    // Completed from the first poll on, so the questions are fetched without a running state in
    // between.
    serveByToken(stub, "GET", "/api/tasks/12", [](const Holdings&) { return Json { { "status", "COMPLETED" } }; });
    // Both accounts' questions name article 55 and differ in id and stem: 801 with "anna stem",
    // 901 with "BEN stem".
    const auto question = [](const Holdings& h) {
        return Json { { "id", isAnnas(h) ? 801 : 901 }, { "articleId", kAnnasArticle }, { "type", "DETAIL" },
            { "stem", marked(h, " stem") }, { "options", { "one", "two", "three" } } };
    };
    serveByToken(stub, "GET", "/api/articles/55/questions",
        [question](const Holdings& h) { return Json::array({ question(h) }); });
    // Builds on the question and adds the ids of the book: entry 501 holds question 801 for Anna,
    // entry 601 holds question 901 for Ben. The stem is replaced, so that a card of the book reads
    // "anna wrong" or "BEN wrong", the titles wrongBook waits for.
    const auto wrong = [question](const Holdings& h) {
        Json entry = question(h);
        entry["wrongId"] = isAnnas(h) ? 501 : 601;
        entry["questionId"] = entry["id"];
        entry["stem"] = marked(h, " wrong");
        return entry;
    };
    serveByToken(stub, "GET", "/api/wrong-questions", [wrong](const Holdings& h) {
        return Json { { "content", Json::array({ wrong(h) }) } };
    });
    // Both ids are served under either token, and the answer follows the token, not the path: Ben
    // asking for 501 gets his own entry 601.
    for (const char* id : { "501", "601" }) {
        serveByToken(stub, "GET", std::string("/api/wrong-questions/") + id + "/retry", wrong);
    }
    for (const char* id : { "801", "901" }) {
        // The captured pointer refers to a string literal, so it stays valid for as long as the
        // stub keeps the handler. The id in the path comes back as the number of the question.
        serveByToken(stub, "POST", std::string("/api/questions/") + id + "/answer", [id](const Holdings&) {
            return Json { { "questionId", std::atoi(id) }, { "correct", true }, { "correctAnswerIndex", 0 } };
        });
    }
    serveByToken(stub, "GET", "/api/vocabulary/official/books", [](const Holdings&) {
        return Json::array({ { { "bookId", "b1" }, { "bookName", "Book" } } });
    });
    serveByToken(stub, "GET", "/api/vocabulary/official/books/b1/units", [](const Holdings&) {
        return Json::array({ { { "unitId", 1 }, { "unitName", "Unit 1" }, { "wordCount", 3 } } });
    });
    serveByToken(stub, "GET", "/api/vocabulary/official/books/b1/words", [](const Holdings&) {
        return Json { { "records", Json::array() } };
    });
    serveByToken(stub, "POST", "/api/vocabulary/official/books/b1/import-all", [](const Holdings&) {
        // The count shows up in the message that the row rest_official_import expects, "已导入 3
        // 个单词到生词本".
        return Json { { "importedCount", 3 } };
    });
}

// The routes of the membership, the income and the settings. Figures that the pages turn into
// text, such as the 12.5 withdrawn, come back in the table of rows as "¥12.50", so both have to
// change together.
void serveAccount(ServiceStub& stub)
{
    serveByToken(stub, "GET", "/api/member/status", [](const Holdings&) { return Json { { "planLevel", "FREE" } }; });
    serveByToken(stub, "GET", "/api/member/plans", [](const Holdings&) { return Json::array(); });
    serveByToken(stub, "POST", "/api/member/order", [](const Holdings& h) {
        // For Anna the order is "anna-order", the id in the confirm path below. No confirm route
        // is served for an order of Ben's.
        return Json { { "success", true }, { "orderId", marked(h, "-order") }, { "price", 29.9 } };
    });
    serveByToken(stub, "POST", "/api/member/order/anna-order/confirm", [](const Holdings&) {
        return Json { { "success", true }, { "message", "" } };
    });
    serveByToken(stub, "GET", "/api/income/summary", [](const Holdings&) {
        // The balance of 12.5 lies above the least amount of 10; income() waits for the withdraw
        // button to be enabled before it does anything else.
        return Json { { "availableBalance", 12.5 }, { "minWithdrawAmount", 10 } };
    });
    // Serves the load and the save alike, so a save answers with the account marked for the token
    // it was sent with, whatever the form held.
    const auto paymentAccount = [](const Holdings& h) {
        return Json { { "id", 3 }, { "channel", "ALIPAY" }, { "realName", marked(h, " name") },
            { "account", marked(h, "@pay.example") } };
    };
    serveByToken(stub, "GET", "/api/income/payment-account", paymentAccount);
    serveByToken(stub, "POST", "/api/income/payment-account", paymentAccount);
    serveByToken(stub, "GET", "/api/income/records", [](const Holdings&) {
        return Json { { "content", Json::array() } };
    });
    serveByToken(stub, "GET", "/api/income/withdrawals", [](const Holdings&) {
        return Json { { "content", Json::array() } };
    });
    serveByToken(stub, "POST", "/api/income/withdraw", [](const Holdings&) {
        return Json { { "id", 9 }, { "amount", 12.5 }, { "channel", "ALIPAY" } };
    });
    serveByToken(stub, "POST", "/api/user/avatar", [](const Holdings& h) {
        return Json { { "avatarUrl", "/avatars/" + marked(h, ".png") } };
    });
    for (const char* path : { "/api/user/profile", "/api/user/llm-settings", "/api/user/password" }) {
        // These saves answer with null, so the page gets no new user out of them.
        serveByToken(stub, "PUT", path, [](const Holdings&) { return Json(nullptr); });
    }
    serveByToken(stub, "POST", "/api/user/avatar/reset", [](const Holdings&) { return Json(nullptr); });
    serveMe(stub, "me");
}

// The loads by which the screens show themselves to whoever holds the session: Ben's own.
bool isScreenLoad(const StubRequest& request)
{
    static const std::set<std::string> loads { "/api/wrong-questions", "/api/income/summary",
        "/api/income/payment-account", "/api/income/records", "/api/income/withdrawals", "/api/member/status",
        "/api/member/plans" };
    // Both method and whole path count. A POST to /api/income/payment-account is a save and stays
    // among the checked requests, though a GET of the same path is a screen load;
    // /api/wrong-questions/501/retry isn't one either.
    return request.method == "GET" && loads.count(request.path) > 0;
}

// A window with overlays, and the dialog on top of it.
struct RestScreen : SwitchScreen {
    using SwitchScreen::SwitchScreen;

    // Null when no dialog is open or the top one is of another type, which lets callers poll it
    // with waitUntil until the dialog they need appears.
    template <class W> W* dialog() const { return qobject_cast<W*>(overlays->topModalContent()); }
};

void tap(QWidget* widget)
{
    // The assertion leaves only this function: the test is marked as failed, but the caller goes
    // on with its next step.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Takes the shared pointer by value so that the coroutine's frame keeps the repository alive while
// the report waits, even after the lambda that started it is gone.
QCoro::Task<> reportReading(std::shared_ptr<StudyRepository> repository)
{
    co_await repository->recordReading(kAnnasArticle, 30);
}

// Anna's study of one document, as the rows keep it.
struct StudyRun {
    QString document;
    // Stays empty in rows that seed nothing, and studyTrace then answers with an empty text.
    QString chapter;
};

// Anna's notebook and her document of one chapter, cut as the import page cuts it.
void seedAnnasDocument(SwitchRun& run, StudyRun& study)
{
    // The notebook has to be stored first, since the import below puts the document into it by
    // this id. The import rows open their page on the same notebook.
    await(run.db()->insert(NotebooksCompanion::insert({ .id = QStringLiteral("anna-nb"),
        .ownerId = kAnna.id,
        .name = QStringLiteral("anna notebook"),
        .colorValue = 0xFFCFE3D5,
        .englishLevel = 3 })));
    const QString text = QString::fromUtf8(kAnnaText);
    // Reads the repository by the key of whoever holds the session now, so this has to run before
    // the switch.
    study.document = await(run.container->read(studyRepositoryProvider(learnerKeyOf(*run.container)))
                               ->importDocument(QStringLiteral("anna-nb"), QStringLiteral("anna doc"), text, text,
                                   QStringLiteral("text")));
    const auto chapters
        = await(run.db()->select<StudyChaptersTable>({ .where = StudyChaptersTable::documentId == study.document }));
    // Leaves only this function, with the chapter id still empty; startRest looks for the failure
    // before it goes on.
    ASSERT_EQ(chapters.size(), 1u);
    study.chapter = chapters.front().id;
}

// Writes the row straight into the database, so a chapter reaches the queued or complete state
// without the requests that would lead there. Fields not set in `changes` keep their values.
void setChapter(SwitchRun& run, const StudyRun& study, StudyChaptersCompanion changes)
{
    await(run.db()->update(std::move(changes), StudyChaptersTable::id == study.chapter));
}

// Anna's chapter as it stands, and how many documents and cards she has.
std::string studyTrace(SwitchRun& run, const StudyRun& study)
{
    // Nothing was seeded, so the empty text matches the empty chapter that such rows expect.
    if (study.chapter.isEmpty()) {
        return "";
    }
    const auto row
        = await(run.db()->selectFirst<StudyChaptersTable>({ .where = StudyChaptersTable::id == study.chapter }));
    // Counts by owner and not by chapter, so a second document saved for Anna after the switch
    // would turn "documents=1" into "documents=2" even though her chapter is unchanged.
    const auto cards = await(run.db()->select<StudyCardsTable>({ .where = StudyCardsTable::ownerId == kAnna.id }));
    const auto documents = await(run.db()->select<DocumentsTable>({ .where = DocumentsTable::ownerId == kAnna.id }));
    // A missing id prints as "-", so that an unset article can't be mistaken for an id of 0.
    const auto id
        = [](const std::optional<qint64>& value) { return value ? QString::number(*value) : QStringLiteral("-"); };
    // The four texts fill %1 to %4 in one call, then the two counts take the lowest markers left,
    // %5 and %6, in that order. A queued chapter reads "queued article=55 task=9 result=no cards=0
    // documents=1", which the constants near the end must match letter by letter.
    return QStringLiteral("%1 article=%2 task=%3 result=%4 cards=%5 documents=%6")
        .arg(row->state, id(row->remoteArticleId), id(row->remoteTaskId),
            row->resultJson ? QStringLiteral("yes") : QStringLiteral("no"))
        .arg(cards.size())
        .arg(documents.size())
        .toStdString();
}

// Rows of the study side and the local users that Ben owns, or that hold what the service answered
// after the switch ("late").
std::string restTraces(SwitchRun& run)
{
    QStringList found;
    // Each row becomes one line of text, such as "document anna doc of" and the owner's id. The
    // coalesce matters for users without a nickname: joining a null would make the whole text
    // null, and the row would go unseen.
    const SqlResult rows = await(run.db()->selectRaw(
        QStringLiteral("SELECT 'document ' || title || ' of ' || owner_id FROM documents "
                       "UNION ALL SELECT 'chapter ' || title || ' of ' || owner_id FROM study_chapters "
                       "UNION ALL SELECT 'card ' || quote || ' of ' || owner_id FROM study_cards "
                       "UNION ALL SELECT 'user ' || coalesce(nickname, '') || ' of ' || id FROM local_users")));
    for (int row = 0; row < rows.size(); ++row) {
        const QString text = rows.value(row, 0).toText();
        // The marks count in rows of each kind, while the owner test at the end leaves the users
        // out: a local user with Ben's id may exist, but not one named "BEN late". The 22 is Ben's
        // id written out and has to follow kBen.id.
        if (text.contains(QStringLiteral("BEN")) || text.contains(QStringLiteral("late"))
            || (!text.startsWith(QStringLiteral("user ")) && text.endsWith(QStringLiteral(" of 22")))) {
            found << text;
        }
    }
    return found.join(QLatin1Char('\n')).toStdString();
}

// Moves the fake clock on whenever the quiz's poll sleeps, until `done`.
bool driveQuiz(SwitchRun& run, const std::function<bool()>& done)
{
    return waitUntil([&] {
        // Advances by one poll interval, and only while a timer due in just that time is pending,
        // so the clock stands still during requests and other waits. Each pass looks at `done`
        // after the advance, and a quiz that polls several times is moved on once per sleep.
        if (run.clock->hasTimerDueIn(std::chrono::seconds(QuizGenerator::kPollSeconds))) {
            run.clock->advance(std::chrono::seconds(QuizGenerator::kPollSeconds));
        }
        return done();
    });
}

// Writes a real 40 by 40 PNG, so the avatar picker gets a picture it can decode. The check is an
// EXPECT because ASSERT can't be used in a function that returns a value; the path is returned
// even when saving failed.
QString pictureFile(SwitchRun& run)
{
    const QString path = run.storage.temporary() + QStringLiteral("/anna-avatar.png");
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// What a row of the study and account screens starts with, and what it checks besides the runner's.
struct RestStart {
    // Both pointers are borrowed: startRest hands the objects to run.keep, so they outlast the act
    // function and the lambdas may refer to them.
    RestScreen* screen = nullptr;
    StudyRun* study = nullptr;
    // The page shows Ben's own wrong-question book in the end.
    std::function<bool()> showsBensBook;
    // What of Anna's a page still shows to Ben.
    std::function<std::string()> annasOnScreen = [] { return std::string(); };
    // What Ben then does himself on the screen, once the checks of Anna's work are made.
    std::function<void()> afterwards = [] {};
};

// How far Anna's study has come before the page opens. With `nothing` there is no document at all;
// the others import one, and the last two then move its chapter on: queued with article 55 and
// task 9, or complete with article 55 and no task.
enum class Seed { nothing, document, queuedChapter, completeChapter };

// Starts a row: Anna's document as `seed` says, the screen, then `act`; `chapter` is Anna's chapter
// in the end.
void startRest(SwitchRun& run, Seed seed, const char* taskStatus, std::string chapter,
    std::function<void(SwitchRun&, RestStart&)> act)
{
    // Kept by the run, not on the stack, because run.expect and the act functions' lambdas read it
    // long after this function has returned.
    auto* study = run.keep(std::make_unique<StudyRun>());
    if (seed != Seed::nothing) {
        seedAnnasDocument(run, *study);
        // A failed assertion in seedAnnasDocument ends only that function. Without this check the
        // row would go on with an empty chapter id.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    if (seed == Seed::queuedChapter) {
        setChapter(run, *study,
            { .state = QStringLiteral("queued"),
                .remoteArticleId = std::optional<qint64>(kAnnasArticle),
                .remoteTaskId = std::optional<qint64>(kAnnasTask) });
        // The row's status decides how far a refresh gets: "RUNNING" ends with the task,
        // "COMPLETED" goes on to fetch the annotations. The copy is what the handler keeps.
        const std::string status = taskStatus;
        serveByToken(run.stub, "GET", "/api/tasks/9", [status](const Holdings&) {
            return Json { { "status", status } };
        });
    }
    if (seed == Seed::completeChapter) {
        setChapter(run, *study,
            { .state = QStringLiteral("complete"), .remoteArticleId = std::optional<qint64>(kAnnasArticle) });
    }
    auto* started = run.keep(std::make_unique<RestStart>());
    started->study = study;
    started->screen = run.keep(std::make_unique<RestScreen>(run.container.get(), run.clock));
    // The number of requests made so far. Several act functions set it again once their page has
    // loaded, so act has to run after this line.
    run.mark = run.stub.requests().size();
    // The loads by which the screens show themselves to whoever holds the session are Ben's own; the
    // service answers each account's user as it has it since the switch.
    run.aside = isScreenLoad;
    // Serves the user route anew with another tag: what the service tells of a user from then on
    // reads "late", which restTraces searches for in the database.
    run.passed = [&run] { serveMe(run.stub, "late"); };
    act(run, *started);
    // `started` is a pointer, so whatever act has put into it counts when the checks run.
    // `chapter` is copied, as this function's argument is gone by then.
    run.expect = [&run, started, chapter] {
        if (started->showsBensBook) {
            EXPECT_TRUE(waitUntil(started->showsBensBook)) << "the page shows Ben's book";
        }
        EXPECT_EQ(started->annasOnScreen(), "") << "the page shows Ben what Anna had";
        EXPECT_EQ(studyTrace(run, *started->study), chapter) << "Anna's chapter";
        EXPECT_EQ(restTraces(run), "") << "stored after Anna's session ended, or for Ben";
        const std::optional<SessionSnapshot> session = run.container->read(sessionControllerProvider).valueOrNull();
        // Leaves the lambda when nobody is signed in, so the user below isn't read from an empty
        // session and Ben's later steps are skipped.
        ASSERT_TRUE(session && session->user);
        EXPECT_EQ(userIdOf(*session->user), kBen.id) << "the session is Ben's";
        // Last, because what Ben does here is his own and may store rows that restTraces would
        // otherwise report.
        started->afterwards();
    };
}

// Starts the analysis of Anna's one ticked chapter and stops at the confirmation or at a held
// request. Confirmed by Anna, the work ends in a failed chapter, which keeps article 55 only if
// the upload was answered before the switch. Confirmed by Ben, nothing is sent and the chapter
// stays a draft.
void analysis(SwitchRun& run, RestStart& at, bool confirmedByTheNext)
{
    RestScreen& screen = *at.screen;
    auto* page = screen.place(new StudyPage(at.study->document, screen.context, screen.page));
    ASSERT_TRUE(waitUntil([&] { return page->chapterCards().size() == 1; }));
    page->chapterCards().front()->tickBox()->click();
    run.holdTheWait();
    // Taken after the page's own loads and before the click, so that only the requests of the
    // analysis come after it.
    run.mark = run.stub.requests().size();
    page->startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.dialog<AlertDialog>() != nullptr; }));
    if (confirmedByTheNext) {
        // Looks the dialog up when Ben answers, not now. Button 1 is the one that confirms.
        run.answer = [&screen] { screen.dialog<AlertDialog>()->button(1)->click(); };
    } else {
        screen.dialog<AlertDialog>()->button(1)->click();
    }
    run.said = [page] { return page->errorText(); };
    run.ended = [page] { return !page->isSubmitting() && !page->isRefreshing(); };
}

// Asks for the state of a chapter that is queued already. With a running task the held request is
// the task query, with a completed one the annotations; in both rows the chapter must come out
// just as it was seeded.
void analysisRefresh(SwitchRun& run, RestStart& at)
{
    RestScreen& screen = *at.screen;
    auto* page = screen.place(new StudyPage(at.study->document, screen.context, screen.page));
    ASSERT_TRUE(waitUntil([&] { return page->chapterCards().size() == 1; }));
    run.holdTheWait();
    run.mark = run.stub.requests().size();
    page->refreshAction()->click();
    run.said = [page] { return page->errorText(); };
    run.ended = [page] { return !page->isRefreshing(); };
}

// Either fetches a web page, whose request is held, or opens the file picker, which stays open
// over the switch. Both rows expect Anna's count of documents to stay at one.
void importText(SwitchRun& run, RestStart& at, bool pickedByTheNext)
{
    RestScreen& screen = *at.screen;
    auto* page = screen.place(new ImportPage(QStringLiteral("anna-nb"), screen.context, screen.page));
    run.holdTheWait();
    if (!pickedByTheNext) {
        page->urlField()->setText(QStringLiteral("https://example.com/anna"));
        page->fetchButton()->click();
    } else {
        const QString pdf = run.storage.temporary() + QStringLiteral("/anna.pdf");
        QFile file(pdf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the start of a PDF: the row expects that the file is never sent, so its content
        // doesn't matter.
        file.write("%PDF-1.4 anna");
        file.close();
        run.files->next = { pdf };
        // Set before the click; otherwise the picker would hand over the file at once, while Anna
        // still holds the session.
        run.files->holding = true;
        page->fileButton()->click();
        ASSERT_TRUE(waitUntil([&] { return run.files->waiting == 1; }));
        run.answer = [&run] { run.files->release(); };
    }
    run.said = [page] { return page->errorText(); };
    // Not being busy isn't enough, as it is also true of a page that has done nothing yet. An
    // error or a filled title shows that the work has come to a result.
    run.ended = [page] { return !page->isBusy() && !(page->errorText() + page->titleField()->text()).isEmpty(); };
}

// The first two steps wait while questions are being made, the last two once a question is on the
// screen.
enum class Quiz { generate, questions, answeredByTheNext, answer };

void quiz(SwitchRun& run, RestStart& at, Quiz step)
{
    RestScreen& screen = *at.screen;
    auto* page = screen.place(new QuizPage(at.study->document, screen.context, screen.page));
    // The quiz is made from the document's chapters, so the start button is clicked only after
    // they have loaded.
    ASSERT_TRUE(waitUntil([&] {
        return run.container->read(studyChaptersProvider({ learnerKeyOf(*run.container), at.study->document }))
            .hasValue();
    }));
    const bool answering = step == Quiz::answeredByTheNext || step == Quiz::answer;
    if (!answering) {
        // Set before the start only when the making of questions is the work under test. For the
        // answering steps the hold comes after the quiz has begun, so that the generation runs
        // through.
        run.holdTheWait();
    }
    page->configView()->startButton()->click();
    if (answering) {
        ASSERT_TRUE(driveQuiz(run, [&] { return page->phase() == QuizPage::Phase::quizzing; }));
        run.holdTheWait();
        run.mark = run.stub.requests().size();
        // Takes the first tile at the time of the tap, which for answeredByTheNext comes only
        // after the switch.
        const auto tapFirst = [page] { tap(page->questionView()->tiles().front()); };
        if (step == Quiz::answer) {
            tapFirst();
        } else {
            run.answer = tapFirst;
        }
    } else if (run.held) {
        // The fetch of the questions comes after a sleep between polls, so the clock has to be
        // driven until the request arrives at the stub and is held.
        ASSERT_TRUE(driveQuiz(run, [&] { return run.held->waiting() == 1; }));
    }
    run.said = [page] { return page->errorText(); };
    if (answering) {
        run.ended = [page] { return page->questionView()->feedback() || !page->errorText().isEmpty(); };
    } else {
        // The work may still be sleeping between polls after the switch, and nothing else moves
        // the fake clock. Asking whether it has ended therefore drives it too.
        run.ended
            = [&run, page] { return driveQuiz(run, [page] { return page->phase() != QuizPage::Phase::generating; }); };
    }
}

// `list` holds the first load of the book; the other steps let Anna's entry appear first and
// differ in what is open when the session passes on.
enum class Wrong { list, listBesideTheStudy, entryOpenedByTheNext, entryAnsweredByTheNext };

void wrongBook(SwitchRun& run, RestStart& at, Wrong step)
{
    RestScreen& screen = *at.screen;
    // The page loads its list as soon as it is placed, so the hold has to be there before.
    if (step == Wrong::list) {
        run.holdTheWait();
    }
    if (step == Wrong::listBesideTheStudy) {
        // Another open page keeps the study service of the learner it was built for.
        auto* open = run.keep(std::make_unique<ProviderSubscription>(run.container->listen(
            studyRepositoryProvider(learnerKeyOf(*run.container)), [](const auto&, const auto&) {})));
        (void)open;
    }
    auto* page = screen.place(new WrongQuestionsPage(screen.context, screen.page));
    // Wants the list state, exactly one card and the right stem, so a list that mixes the entries
    // of both learners fits neither "anna wrong" nor "BEN wrong".
    const auto shows = [page](const char* stem) {
        return page->currentListState() == page->entriesState() && page->cards().size() == 1
            && page->cards().front()->title() == QString::fromUtf8(stem);
    };
    // With the first load held, Anna's entry can't be waited for.
    if (step != Wrong::list) {
        ASSERT_TRUE(waitUntil([&] { return shows("anna wrong"); }));
    }
    if (step == Wrong::entryOpenedByTheNext) {
        // Ben taps Anna's entry, if the page still shows it.
        run.answer = [page, shows] {
            if (shows("anna wrong")) {
                tap(page->cards().front());
            }
        };
    } else if (step == Wrong::entryAnsweredByTheNext) {
        tap(page->cards().front());
        ASSERT_TRUE(waitUntil([&] { return page->isReviewing(); }));
        run.answer = [page] {
            // The page may have left Anna's question at the switch; then there is no tile to tap,
            // and that is a good end as well.
            if (page->isReviewing()) {
                tap(page->reviewView()->tiles().front());
            }
        };
    }
    // An open review counts against the page even if the list behind it is Ben's already.
    at.showsBensBook = [page, shows] { return !page->isReviewing() && shows("BEN wrong"); };
}

// Opens the one book and imports all its words. The request is under way before the switch, so the
// page may report its success, while the traces still demand that nothing is stored for Ben.
void officialImport(SwitchRun& run, RestStart& at)
{
    RestScreen& screen = *at.screen;
    auto* page = screen.place(new OfficialWordsPage(screen.context, screen.page));
    ASSERT_TRUE(waitUntil([&] { return page->bookList()->cards().size() == 1; }));
    tap(page->bookList()->cards().front());
    OfficialBookView* view = page->bookView();
    // Waits until the units have loaded or failed, so that their request is made before the mark
    // is taken.
    ASSERT_TRUE(waitUntil([&] { return view->currentUnitsState() != view->unitsLoading(); }));
    run.holdTheWait();
    run.mark = run.stub.requests().size();
    view->importAllButton()->click();
    run.said = [view] { return view->messageLabel()->text(); };
    run.ended = [view] { return view->importAllButton()->isEnabled(); };
}

// Three points of one purchase: before a channel is chosen, while the order is out, and while the
// payment's confirmation is out.
enum class Member { channelChosenByTheNext, order, confirm };

// Runs the purchase without the member page, from a bare widget in the card's place. The learner's
// key is read here, while Anna holds the session, and goes with the purchase to its end.
void member(SwitchRun& run, RestStart& at, Member step)
{
    RestScreen& screen = *at.screen;
    auto* card = screen.place(new QWidget(screen.page));
    run.holdTheWait();
    MemberPlan plan;
    plan.id = QStringLiteral("monthly");
    plan.price = 29.9;
    runMemberPurchase(card, screen.context, learnerKeyOf(*run.container), plan);
    ASSERT_TRUE(waitUntil([&] { return screen.dialog<PaymentChannelDialog>() != nullptr; }));
    const auto choose = [&screen] { screen.dialog<PaymentChannelDialog>()->option(0)->click(); };
    // The payment dialog follows the answer to the order, so this has to wait for it. A failed
    // wait leaves only the lambda.
    const auto pay = [&screen] {
        ASSERT_TRUE(waitUntil([&] { return screen.dialog<SimulatedPaymentDialog>() != nullptr; }));
        screen.dialog<SimulatedPaymentDialog>()->confirmButton()->click();
    };
    if (step == Member::channelChosenByTheNext) {
        run.answer = choose;
    } else if (step == Member::order) {
        choose();
        // Anna's order is out when the session passes on, and Ben then meets her payment dialog.
        // His click must end in "请求未发送", with no confirmation sent.
        run.answer = pay;
    } else {
        choose();
        pay();
    }
    run.said = [&screen] { return screen.overlays->currentSnackBarText(); };
    // Ended, or waiting for a payment that nobody makes.
    run.ended = [&run, &screen] {
        return !run.container->read(memberPurchaseProvider) || screen.dialog<SimulatedPaymentDialog>();
    };
}

enum class Income { withdrawConfirmedByTheNext, withdraw, paymentAccountSavedByTheNext };

void income(SwitchRun& run, RestStart& at, Income step)
{
    RestScreen& screen = *at.screen;
    auto* page = screen.place(new IncomePage(screen.context, screen.page));
    // Both the summary and the payment account must have arrived: the first enables the button,
    // the second gives the card its subtitle. Clicking earlier would test a page that is still
    // loading.
    ASSERT_TRUE(waitUntil([&] {
        return page->summaryView()->withdrawButton()->isEnabled() && !page->accountCard()->subtitle().isEmpty();
    }));
    run.holdTheWait();
    run.mark = run.stub.requests().size();
    if (step == Income::paymentAccountSavedByTheNext) {
        tap(page->accountCard());
        ASSERT_TRUE(waitUntil([&] { return screen.dialog<IncomeAccountDialog>() != nullptr; }));
        // Saves the form as the dialog filled it, so the click alone is Ben's.
        run.answer = [&screen] { screen.dialog<IncomeAccountDialog>()->saveButton()->click(); };
    } else {
        page->summaryView()->withdrawButton()->click();
        ASSERT_TRUE(waitUntil([&] { return screen.dialog<AlertDialog>() != nullptr; }));
        // One click used at two times: by Anna at once, so that the withdrawal is out during the
        // switch, or by Ben afterwards, when it must not be sent.
        const auto confirm = [&screen] { screen.dialog<AlertDialog>()->button(1)->click(); };
        if (step == Income::withdraw) {
            confirm();
        } else {
            run.answer = confirm;
        }
    }
    run.said = [&screen] { return screen.overlays->currentSnackBarText(); };
    run.ended = [page] { return !page->isWithdrawing(); };
}

enum class Settings { reload, profileAvatar, profileUpdate, avatarReset, llm, password };

// Carries out one action of the settings page, then checks both the messages and what the form
// still shows. Saves that change the stored user expect to end in an error, while the password
// change and the avatar reset report success.
void settings(SwitchRun& run, RestStart& at, Settings step)
{
    RestScreen& screen = *at.screen;
    // Here the page's first load is the work under test, so the hold must be in place before the
    // page is built.
    if (step == Settings::reload) {
        run.holdTheWait();
    }
    auto* page = screen.place(new SettingsPage(screen.context, screen.page));
    if (step != Settings::reload) {
        ASSERT_TRUE(waitUntil([&] { return page->hasLoaded(); }));
    }
    if (step == Settings::profileAvatar) {
        // Anna picks the picture before anything is held. Saving then uploads it first, and the
        // row expects that the profile itself isn't sent after the switch.
        run.files->next = { pictureFile(run) };
        await(page->pickAvatar());
        ASSERT_TRUE(page->hasPendingAvatar());
    }
    run.holdTheWait();
    // A reload keeps the mark from startRest, taken before the page was built, because its own
    // load has to count.
    if (step != Settings::reload) {
        run.mark = run.stub.requests().size();
    }
    switch (step) {
    case Settings::profileAvatar:
    // Both steps click through the same save; only the pending picture makes the first one begin
    // with an upload.
    case Settings::profileUpdate:
        page->profileSection()->nicknameField()->setText(QStringLiteral("anna typed"));
        page->profileSection()->saveButton()->click();
        break;
    case Settings::avatarReset:
        // Started without await, since the request is held until after the switch and waiting here
        // would keep the row from ever getting there.
        page->resetAvatar();
        break;
    case Settings::llm:
        page->llmSection()->saveButton()->click();
        break;
    case Settings::password:
        page->passwordSection()->oldPasswordField()->setText(QStringLiteral("anna-old"));
        page->passwordSection()->newPasswordField()->setText(QStringLiteral("anna-new"));
        page->passwordSection()->changeButton()->click();
        break;
    case Settings::reload:
        break;
    }
    run.said = [page] {
        // A save can report in the page's cards or in those of the model settings, so all four are
        // read; a card without a message adds an empty part.
        QStringList texts;
        for (SettingsMessageCard* card : { page->successCard(), page->errorCard(), page->llmSection()->successCard(),
                 page->llmSection()->errorCard() }) {
            texts << card->message().value_or(QString());
        }
        return texts.join(QLatin1Char('|'));
    };
    run.ended = [page] { return page->hasLoaded() && !page->isBusy(); };
    at.annasOnScreen = [page] {
        QStringList shown;
        // The fields whose text the service marks with the account, so "anna" in one of them is
        // left over from her. The test also catches "anna typed", which she entered herself.
        for (const QLineEdit* field : { page->profileSection()->nicknameField(), page->llmSection()->endpointField(),
                 page->llmSection()->apiKeyField() }) {
            if (field->text().contains(QStringLiteral("anna"))) {
                shown << field->text();
            }
        }
        if (page->hasPendingAvatar()) {
            shown << QStringLiteral("picked avatar");
        }
        return shown.join(QLatin1Char('|')).toStdString();
    };
    if (step == Settings::profileUpdate) {
        // Ben resets his picture: his profile, as the service has it since, fills his form again,
        // which nothing of Anna's save made count as edited.
        at.afterwards = [page] {
            await(page->resetAvatar());
            // The "late" proves that the text came from the service after the switch, and not from
            // Ben's earlier "BEN me" or from what Anna typed.
            EXPECT_EQ(page->profileSection()->nicknameField()->text().toStdString(), "BEN late");
        };
    }
}

// What studyTrace gives for a chapter just as it was seeded. Rows that expect one of these three
// say that the work has changed nothing of Anna's.
const char* const kDraft = "draft article=- task=- result=no cards=0 documents=1";
const char* const kQueued = "queued article=55 task=9 result=no cards=0 documents=1";
const char* const kComplete = "complete article=55 task=- result=no cards=0 documents=1";

SwitchRow restRow(const char* name, const char* method, const char* path, const char* says, Seed seed,
    std::string chapter, std::function<void(SwitchRun&, RestStart&)> act, const char* taskStatus = "")
{
    // An empty path means that no request is held: such a row waits on a dialog, a picker or an
    // open page instead. The seed, the status and the act function are captured by value, since
    // the row is started long after the table was built.
    return SwitchRow { .name = name,
        .hold = *path ? SwitchHold::request : SwitchHold::none,
        .method = method,
        .path = path,
        .serve =
            [](SwitchRun& run) {
                serveStudy(run.stub);
                serveAccount(run.stub);
            },
        .start = [seed, taskStatus, chapter, act](SwitchRun& run) { startRest(run, seed, taskStatus, chapter, act); },
        .says = says,
        .holdsLater = true,
        .nextSessions = false };
}

} // namespace kestrine::test::study_switch

namespace kestrine::test {

std::vector<SwitchRow> studySwitchRows()
{
    using namespace study_switch;
    // Turns a function that takes a step into the act function a row needs, with the step bound.
    // Being generic, it serves the bool of analysis and importText as well as the enums.
    const auto on
        = [](auto step, auto area) { return [step, area](SwitchRun& run, RestStart& at) { area(run, at, step); }; };
    // The expected message tells where the work was stopped: "请求未发送" means that the next request
    // was not sent, "收到的内容未保存" that an answer arrived after the switch and was not saved. A
    // success message stands where Anna's held request was the last one her work needed.
    // rest_quiz_generate holds the request that starts the task, yet expects "not sent", because
    // the poll after it is what gets stopped.
    return {
        restRow("rest_analysis_upload", "POST", "/api/articles/import/text",
            "章节提交中断：登录的账号已切换，收到的内容未保存", Seed::document,
            "failed article=- task=- result=no cards=0 documents=1", on(false, analysis)),
        restRow("rest_analysis_start", "POST", "/api/v1/mobile/articles/55/analyze",
            "章节提交中断：登录的账号已切换，收到的内容未保存", Seed::document,
            "failed article=55 task=- result=no cards=0 documents=1", on(false, analysis)),
        restRow("rest_analysis_confirmed_by_the_next", "", "", "章节提交中断：登录的账号已切换，请求未发送",
            Seed::document, kDraft, on(true, analysis)),
        restRow("rest_analysis_task", "GET", "/api/tasks/9", "任务查询中断：登录的账号已切换，收到的内容未保存",
            Seed::queuedChapter, kQueued, analysisRefresh, "RUNNING"),
        restRow("rest_analysis_result", "GET", "/api/articles/55/annotations",
            "任务查询中断：登录的账号已切换，收到的内容未保存", Seed::queuedChapter, kQueued, analysisRefresh,
            "COMPLETED"),
        restRow("rest_import_fetch", "POST", "/api/articles/crawl", "", Seed::document, kDraft, on(false, importText)),
        restRow("rest_import_file_picked_by_the_next", "", "", "导入失败：登录的账号已切换，请求未发送", Seed::document,
            kDraft, on(true, importText)),
        restRow("rest_reading_time", "", "", "", Seed::document, kDraft,
            [](SwitchRun& run, RestStart&) {
                // The reader keeps the repository of the learner it shows the document to, and
                // reports the time read when it closes, by then for another.
                run.answer
                    = [&run, repository = run.container->read(studyRepositoryProvider(learnerKeyOf(*run.container)))] {
                          // The repository was taken when the row started, under Anna, and only
                          // the report runs after the switch. The task is put into run.running so
                          // that it isn't destroyed while it waits.
                          run.running.emplace(reportReading(repository));
                      };
            }),
        restRow("rest_reading_time_by_her_key", "", "", "", Seed::document, kDraft,
            [](SwitchRun& run, RestStart&) {
                // A screen that reads the repository again by the key it was told of, once another
                // learner holds the session: the member of her key reports with her client still.
                run.answer = [&run, key = learnerKeyOf(*run.container)] {
                    // Here only the key was taken under Anna; the repository is looked up after
                    // the switch, so the provider itself has to lead back to her.
                    run.running.emplace(reportReading(run.container->read(studyRepositoryProvider(key))));
                };
            }),
        restRow("rest_quiz_generate", "POST", "/api/articles/55/questions/generate",
            "出题失败：登录的账号已切换，请求未发送", Seed::completeChapter, kComplete, on(Quiz::generate, quiz)),
        restRow("rest_quiz_questions", "GET", "/api/articles/55/questions",
            "出题失败：登录的账号已切换，收到的内容未保存", Seed::completeChapter, kComplete,
            on(Quiz::questions, quiz)),
        restRow("rest_quiz_answered_by_the_next", "", "", "提交答案失败：登录的账号已切换，请求未发送",
            Seed::completeChapter, kComplete, on(Quiz::answeredByTheNext, quiz)),
        restRow("rest_quiz_answer", "POST", "/api/questions/801/answer",
            "提交答案失败：登录的账号已切换，收到的内容未保存", Seed::completeChapter, kComplete,
            on(Quiz::answer, quiz)),
        restRow("rest_wrong_list", "GET", "/api/wrong-questions", "", Seed::nothing, "", on(Wrong::list, wrongBook)),
        restRow("rest_wrong_list_beside_the_study", "", "", "", Seed::nothing, "",
            on(Wrong::listBesideTheStudy, wrongBook)),
        restRow("rest_wrong_entry_opened_by_the_next", "", "", "", Seed::nothing, "",
            on(Wrong::entryOpenedByTheNext, wrongBook)),
        restRow("rest_wrong_entry_answered_by_the_next", "", "", "", Seed::nothing, "",
            on(Wrong::entryAnsweredByTheNext, wrongBook)),
        restRow("rest_official_import", "POST", "/api/vocabulary/official/books/b1/import-all",
            "已导入 3 个单词到生词本", Seed::nothing, "", officialImport),
        restRow("rest_member_channel_chosen_by_the_next", "", "", "操作失败：登录的账号已切换，请求未发送",
            Seed::nothing, "", on(Member::channelChosenByTheNext, member)),
        restRow("rest_member_order", "POST", "/api/member/order", "操作失败：登录的账号已切换，请求未发送",
            Seed::nothing, "", on(Member::order, member)),
        restRow("rest_member_confirm", "POST", "/api/member/order/anna-order/confirm", "会员已激活", Seed::nothing, "",
            on(Member::confirm, member)),
        restRow("rest_withdraw_confirmed_by_the_next", "", "", "提现失败：登录的账号已切换，请求未发送", Seed::nothing,
            "", on(Income::withdrawConfirmedByTheNext, income)),
        restRow("rest_withdraw", "POST", "/api/income/withdraw", "已提交提现 ¥12.50", Seed::nothing, "",
            on(Income::withdraw, income)),
        restRow("rest_payment_account_saved_by_the_next", "", "", "保存失败：登录的账号已切换，请求未发送",
            Seed::nothing, "", on(Income::paymentAccountSavedByTheNext, income)),
        restRow("rest_settings_reload", "GET", "/api/auth/me", "", Seed::nothing, "", on(Settings::reload, settings)),
        restRow("rest_profile_avatar", "POST", "/api/user/avatar", "保存失败: 登录的账号已切换，请求未发送",
            Seed::nothing, "", on(Settings::profileAvatar, settings)),
        restRow("rest_profile_update", "PUT", "/api/user/profile", "保存失败: 登录的账号已切换，收到的内容未保存",
            Seed::nothing, "", on(Settings::profileUpdate, settings)),
        restRow("rest_avatar_reset", "POST", "/api/user/avatar/reset", "已恢复默认头像", Seed::nothing, "",
            on(Settings::avatarReset, settings)),
        restRow("rest_llm_settings", "PUT", "/api/user/llm-settings", "保存失败: 登录的账号已切换，收到的内容未保存",
            Seed::nothing, "", on(Settings::llm, settings)),
        restRow("rest_password", "PUT", "/api/user/password", "密码已修改", Seed::nothing, "",
            on(Settings::password, settings)),
    };
}

} // namespace kestrine::test
