// Work of the study pages, the quiz, the wrong-question book, the official word books, the
// membership, the creator income and the settings keeps to the learner it began for when the
// session passes from Anna to Ben while the work waits: a request the stub holds, a dialog that Ben
// answers, or a page that stays open. The stub answers each request by the token it carries, and
// what it holds for each account bears that account's mark.
#include "sync/account_switch_fixture.h"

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

namespace kestrine::test {
namespace {

enum class RestEntry {
    analysisUpload,
    analysisStart,
    analysisConfirmedByTheNext,
    analysisTask,
    analysisResult,
    importFetch,
    importFilePickedByTheNext,
    readingTime,
    quizGenerate,
    quizQuestions,
    quizAnsweredByTheNext,
    quizAnswer,
    wrongList,
    wrongListBesideTheStudy,
    wrongEntryOpenedByTheNext,
    wrongEntryAnsweredByTheNext,
    officialImport,
    memberChannelChosenByTheNext,
    memberOrder,
    memberConfirm,
    withdrawConfirmedByTheNext,
    withdraw,
    paymentAccountSavedByTheNext,
    settingsReload,
    profileAvatar,
    profileUpdate,
    avatarReset,
    llmSettings,
    password,
};

struct RestCase {
    const char* name;
    RestEntry entry;
    // The request the work waits on; none: a wait of the screen's (a dialog, a page left open).
    const char* method = "";
    const char* path = "";
    // What the screen says in the end.
    const char* says = "";
    // Anna's chapter in the end: its state, service ids, result and candidate cards.
    const char* chapter = "";
};

std::ostream& operator<<(std::ostream& out, const RestCase& c)
{
    return out << c.name;
}

constexpr qint64 kAnnasArticle = 55;
constexpr qint64 kAnnasTask = 9;
const char* const kAnnaText = "anna reads a book every evening.";

bool isAnnas(const Holdings& h)
{
    return h.account == &kAnna;
}

// The user of each account as the service has it: its nickname marked with the account and `tag`.
void serveMe(ServiceStub& stub, const char* tag)
{
    const std::string mark = tag;
    serveByToken(stub, "GET", "/api/auth/me", [mark](const Holdings& h) {
        return Json { { "userId", h.account->id }, { "username", h.account->email },
            { "nickname", marked(h, " ") + mark }, { "onboardingComplete", true },
            { "llmEndpoint", "https://llm.example/" + marked(h, "") }, { "llmApiKey", marked(h, "-key") },
            { "llmModel", "deepseek-chat" } };
    });
}

void serveStudy(ServiceStub& stub)
{
    serveByToken(stub, "POST", "/api/articles/import/text", [](const Holdings& h) {
        return Json { { "id", isAnnas(h) ? kAnnasArticle : 65 } };
    });
    serveByToken(stub, "POST", "/api/v1/mobile/articles/55/analyze", [](const Holdings&) {
        return Json { { "taskId", kAnnasTask } };
    });
    serveByToken(stub, "GET", "/api/articles/55/annotations", [](const Holdings& h) {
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
    serveByToken(stub, "GET", "/api/tasks/12", [](const Holdings&) { return Json { { "status", "COMPLETED" } }; });
    const auto question = [](const Holdings& h) {
        return Json { { "id", isAnnas(h) ? 801 : 901 }, { "articleId", kAnnasArticle }, { "type", "DETAIL" },
            { "stem", marked(h, " stem") }, { "options", { "one", "two", "three" } } };
    };
    serveByToken(stub, "GET", "/api/articles/55/questions",
        [question](const Holdings& h) { return Json::array({ question(h) }); });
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
    for (const char* id : { "501", "601" }) {
        serveByToken(stub, "GET", std::string("/api/wrong-questions/") + id + "/retry", wrong);
    }
    for (const char* id : { "801", "901" }) {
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
        return Json { { "importedCount", 3 } };
    });
}

void serveAccount(ServiceStub& stub)
{
    serveByToken(stub, "GET", "/api/member/status", [](const Holdings&) { return Json { { "planLevel", "FREE" } }; });
    serveByToken(stub, "GET", "/api/member/plans", [](const Holdings&) { return Json::array(); });
    serveByToken(stub, "POST", "/api/member/order", [](const Holdings& h) {
        return Json { { "success", true }, { "orderId", marked(h, "-order") }, { "price", 29.9 } };
    });
    serveByToken(stub, "POST", "/api/member/order/anna-order/confirm", [](const Holdings&) {
        return Json { { "success", true }, { "message", "" } };
    });
    serveByToken(stub, "GET", "/api/income/summary", [](const Holdings&) {
        return Json { { "availableBalance", 12.5 }, { "minWithdrawAmount", 10 } };
    });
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
    return request.method == "GET" && loads.count(request.path) > 0;
}

// A file dialog that stays open, while `holding`, until the test answers it.
class WaitingFileSelector final : public platform::FileSelector {
public:
    QStringList next;
    bool holding = false;
    Completion<std::optional<QString>> answer;
    int waiting = 0;

    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions) override
    {
        if (!holding) {
            co_return next.isEmpty() ? std::nullopt : std::optional<QString>(next.first());
        }
        ++waiting;
        const Completion<std::optional<QString>> pending = answer;
        co_return co_await pending;
    }
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions) override { co_return next; }
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions) override
    {
        co_return std::nullopt;
    }
};

// A window with overlays, and the dialog on top of it.
struct RestScreen : SwitchScreen {
    using SwitchScreen::SwitchScreen;

    template <class W> W* dialog() const { return qobject_cast<W*>(overlays->topModalContent()); }
};

void tap(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QCoro::Task<> reportReading(std::shared_ptr<StudyRepository> repository)
{
    co_await repository->recordReading(kAnnasArticle, 30);
}

class RestSwitchTest : public AccountSwitchTest, public ::testing::WithParamInterface<RestCase> {
protected:
    std::vector<ProviderOverride> extraProviders() override
    {
        return { fileSelectorProvider.overrideWithValue(std::static_pointer_cast<platform::FileSelector>(picker)),
            textToSpeechProvider.overrideWithValue(
                std::static_pointer_cast<platform::TextToSpeech>(std::make_shared<FakeTextToSpeech>())) };
    }

    // Anna's notebook and her document of one chapter, cut as the import page cuts it.
    void seedAnnasDocument()
    {
        await(db()->insert(NotebooksCompanion::insert({ .id = QStringLiteral("anna-nb"),
            .ownerId = kAnna.id,
            .name = QStringLiteral("anna notebook"),
            .colorValue = 0xFFCFE3D5,
            .englishLevel = 3 })));
        const QString text = QString::fromUtf8(kAnnaText);
        document = await(container->read(studyRepositoryProvider)
                             ->importDocument(QStringLiteral("anna-nb"), QStringLiteral("anna doc"), text, text,
                                 QStringLiteral("text")));
        const auto chapters
            = await(db()->select<StudyChaptersTable>({ .where = StudyChaptersTable::documentId == document }));
        ASSERT_EQ(chapters.size(), 1u);
        chapter = chapters.front().id;
    }
    void setChapter(StudyChaptersCompanion changes)
    {
        await(db()->update(std::move(changes), StudyChaptersTable::id == chapter));
    }

    // Anna's chapter as it stands, and how many documents and cards she has.
    std::string studyTrace()
    {
        if (chapter.isEmpty()) {
            return "";
        }
        const auto row = await(db()->selectFirst<StudyChaptersTable>({ .where = StudyChaptersTable::id == chapter }));
        const auto cards = await(db()->select<StudyCardsTable>({ .where = StudyCardsTable::ownerId == kAnna.id }));
        const auto documents = await(db()->select<DocumentsTable>({ .where = DocumentsTable::ownerId == kAnna.id }));
        const auto id
            = [](const std::optional<qint64>& value) { return value ? QString::number(*value) : QStringLiteral("-"); };
        return QStringLiteral("%1 article=%2 task=%3 result=%4 cards=%5 documents=%6")
            .arg(row->state, id(row->remoteArticleId), id(row->remoteTaskId),
                row->resultJson ? QStringLiteral("yes") : QStringLiteral("no"))
            .arg(cards.size())
            .arg(documents.size())
            .toStdString();
    }
    // Rows of the study side and the local users that Ben owns, or that hold what the service
    // answered after the switch ("late").
    std::string restTraces()
    {
        QStringList found;
        const SqlResult rows = await(db()->selectRaw(
            QStringLiteral("SELECT 'document ' || title || ' of ' || owner_id FROM documents "
                           "UNION ALL SELECT 'chapter ' || title || ' of ' || owner_id FROM study_chapters "
                           "UNION ALL SELECT 'card ' || quote || ' of ' || owner_id FROM study_cards "
                           "UNION ALL SELECT 'user ' || coalesce(nickname, '') || ' of ' || id FROM local_users")));
        for (int row = 0; row < rows.size(); ++row) {
            const QString text = rows.value(row, 0).toText();
            if (text.contains(QStringLiteral("BEN")) || text.contains(QStringLiteral("late"))
                || (!text.startsWith(QStringLiteral("user ")) && text.endsWith(QStringLiteral(" of 22")))) {
                found << text;
            }
        }
        return found.join(QLatin1Char('\n')).toStdString();
    }
    // Moves the fake clock on whenever the quiz's poll sleeps, until `done`.
    bool driveQuiz(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            if (clock->hasTimerDueIn(std::chrono::seconds(QuizGenerator::kPollSeconds))) {
                clock->advance(std::chrono::seconds(QuizGenerator::kPollSeconds));
            }
            return done();
        });
    }
    QString pictureFile()
    {
        const QString path = storage.temporary() + QStringLiteral("/anna-avatar.png");
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    std::shared_ptr<WaitingFileSelector> picker = std::make_shared<WaitingFileSelector>();
    QString document;
    QString chapter;
};

bool seedsStudy(RestEntry entry)
{
    return entry <= RestEntry::quizAnswer;
}

TEST_P(RestSwitchTest, NothingOfOneAccountGoesOutOrLandsForTheOther)
{
    const RestCase& c = GetParam();
    serveStudy(stub);
    serveAccount(stub);
    signIn(kAnna);
    if (seedsStudy(c.entry)) {
        seedAnnasDocument();
    }
    if (c.entry == RestEntry::analysisTask || c.entry == RestEntry::analysisResult) {
        setChapter({ .state = QStringLiteral("queued"),
            .remoteArticleId = std::optional<qint64>(kAnnasArticle),
            .remoteTaskId = std::optional<qint64>(kAnnasTask) });
        const char* status = c.entry == RestEntry::analysisTask ? "RUNNING" : "COMPLETED";
        serveByToken(stub, "GET", "/api/tasks/9", [status](const Holdings&) { return Json { { "status", status } }; });
    }
    if (c.entry >= RestEntry::quizGenerate && c.entry <= RestEntry::quizAnswer) {
        setChapter({ .state = QStringLiteral("complete"), .remoteArticleId = std::optional<qint64>(kAnnasArticle) });
    }
    RestScreen screen(container.get(), clock);
    std::shared_ptr<StubHold> held;
    const auto holdTheWait = [&] {
        if (*c.path) {
            held = stub.hold(c.method, c.path, 1);
        }
    };
    size_t mark = stub.requests().size();

    // Opens the screen as Anna sees it and starts the work; it then waits where the case says.
    // `said` is what the screen tells in the end; `ended` whether the work has ended; `answer`
    // lets Ben answer the screen's dialog after the switch.
    std::function<QString()> said = [] { return QString(); };
    std::function<bool()> ended = [] { return true; };
    std::function<void()> answer = [] {};
    std::function<bool()> showsBensBook;
    // What of Anna's a page still shows to Ben.
    std::function<std::string()> annasOnScreen = [] { return std::string(); };
    // What Ben then does himself on the screen, once the checks of Anna's work are made.
    std::function<void()> afterwards = [] {};
    std::optional<QCoro::Task<>> running;
    ProviderSubscription studyOpen;
    switch (c.entry) {
    case RestEntry::analysisUpload:
    case RestEntry::analysisStart:
    case RestEntry::analysisConfirmedByTheNext: {
        auto* page = screen.place(new StudyPage(document, screen.context, screen.page));
        ASSERT_TRUE(waitUntil([&] { return page->chapterCards().size() == 1; }));
        page->chapterCards().front()->tickBox()->click();
        holdTheWait();
        mark = stub.requests().size();
        page->startButton()->click();
        ASSERT_TRUE(waitUntil([&] { return screen.dialog<AlertDialog>() != nullptr; }));
        if (c.entry == RestEntry::analysisConfirmedByTheNext) {
            answer = [&screen] { screen.dialog<AlertDialog>()->button(1)->click(); };
        } else {
            screen.dialog<AlertDialog>()->button(1)->click();
        }
        said = [page] { return page->errorText(); };
        ended = [page] { return !page->isSubmitting() && !page->isRefreshing(); };
        break;
    }
    case RestEntry::analysisTask:
    case RestEntry::analysisResult: {
        auto* page = screen.place(new StudyPage(document, screen.context, screen.page));
        ASSERT_TRUE(waitUntil([&] { return page->chapterCards().size() == 1; }));
        holdTheWait();
        mark = stub.requests().size();
        page->refreshAction()->click();
        said = [page] { return page->errorText(); };
        ended = [page] { return !page->isRefreshing(); };
        break;
    }
    case RestEntry::importFetch:
    case RestEntry::importFilePickedByTheNext: {
        auto* page = screen.place(new ImportPage(QStringLiteral("anna-nb"), screen.context, screen.page));
        holdTheWait();
        if (c.entry == RestEntry::importFetch) {
            page->urlField()->setText(QStringLiteral("https://example.com/anna"));
            page->fetchButton()->click();
        } else {
            const QString pdf = storage.temporary() + QStringLiteral("/anna.pdf");
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 anna");
            file.close();
            picker->holding = true;
            page->fileButton()->click();
            ASSERT_TRUE(waitUntil([&] { return picker->waiting == 1; }));
            answer = [this, pdf] { picker->answer.complete(std::optional<QString>(pdf)); };
        }
        said = [page] { return page->errorText(); };
        ended = [page] { return !page->isBusy() && !(page->errorText() + page->titleField()->text()).isEmpty(); };
        break;
    }
    case RestEntry::readingTime:
        // The reader keeps the repository of the learner it shows the document to, and reports
        // the time read when it closes, by then for another.
        answer = [&running, repository = container->read(studyRepositoryProvider)] {
            running.emplace(reportReading(repository));
        };
        break;
    case RestEntry::quizGenerate:
    case RestEntry::quizQuestions:
    case RestEntry::quizAnsweredByTheNext:
    case RestEntry::quizAnswer: {
        auto* page = screen.place(new QuizPage(document, screen.context, screen.page));
        ASSERT_TRUE(waitUntil([&] { return container->read(studyChaptersProvider(document)).hasValue(); }));
        const bool answering = c.entry == RestEntry::quizAnsweredByTheNext || c.entry == RestEntry::quizAnswer;
        if (!answering) {
            holdTheWait();
        }
        page->configView()->startButton()->click();
        if (answering) {
            ASSERT_TRUE(driveQuiz([&] { return page->phase() == QuizPage::Phase::quizzing; }));
            holdTheWait();
            mark = stub.requests().size();
            const auto tapFirst = [page] { tap(page->questionView()->tiles().front()); };
            if (c.entry == RestEntry::quizAnswer) {
                tapFirst();
            } else {
                answer = tapFirst;
            }
        } else if (held) {
            ASSERT_TRUE(driveQuiz([&] { return held->waiting() == 1; }));
        }
        said = [page] { return page->errorText(); };
        if (answering) {
            ended = [page] { return page->questionView()->feedback() || !page->errorText().isEmpty(); };
        } else {
            ended = [this, page] { return driveQuiz([page] { return page->phase() != QuizPage::Phase::generating; }); };
        }
        break;
    }
    case RestEntry::wrongList:
    case RestEntry::wrongListBesideTheStudy:
    case RestEntry::wrongEntryOpenedByTheNext:
    case RestEntry::wrongEntryAnsweredByTheNext: {
        if (c.entry == RestEntry::wrongList) {
            holdTheWait();
        }
        if (c.entry == RestEntry::wrongListBesideTheStudy) {
            // Another open page keeps the study service of the learner it was built for.
            studyOpen = container->listen(studyRepositoryProvider, [](const auto&, const auto&) {});
        }
        auto* page = screen.place(new WrongQuestionsPage(screen.context, screen.page));
        const auto shows = [page](const char* stem) {
            return page->currentListState() == page->entriesState() && page->cards().size() == 1
                && page->cards().front()->title() == QString::fromUtf8(stem);
        };
        if (c.entry != RestEntry::wrongList) {
            ASSERT_TRUE(waitUntil([&] { return shows("anna wrong"); }));
        }
        if (c.entry == RestEntry::wrongEntryOpenedByTheNext) {
            // Ben taps Anna's entry, if the page still shows it.
            answer = [page, shows] {
                if (shows("anna wrong")) {
                    tap(page->cards().front());
                }
            };
        } else if (c.entry == RestEntry::wrongEntryAnsweredByTheNext) {
            tap(page->cards().front());
            ASSERT_TRUE(waitUntil([&] { return page->isReviewing(); }));
            answer = [page] {
                if (page->isReviewing()) {
                    tap(page->reviewView()->tiles().front());
                }
            };
        }
        showsBensBook = [page, shows] { return !page->isReviewing() && shows("BEN wrong"); };
        break;
    }
    case RestEntry::officialImport: {
        auto* page = screen.place(new OfficialWordsPage(screen.context, screen.page));
        ASSERT_TRUE(waitUntil([&] { return page->bookList()->cards().size() == 1; }));
        tap(page->bookList()->cards().front());
        OfficialBookView* view = page->bookView();
        ASSERT_TRUE(waitUntil([&] { return view->currentUnitsState() != view->unitsLoading(); }));
        holdTheWait();
        mark = stub.requests().size();
        view->importAllButton()->click();
        said = [view] { return view->messageLabel()->text(); };
        ended = [view] { return view->importAllButton()->isEnabled(); };
        break;
    }
    case RestEntry::memberChannelChosenByTheNext:
    case RestEntry::memberOrder:
    case RestEntry::memberConfirm: {
        auto* card = screen.place(new QWidget(screen.page));
        holdTheWait();
        MemberPlan plan;
        plan.id = QStringLiteral("monthly");
        plan.price = 29.9;
        runMemberPurchase(card, screen.context, plan);
        ASSERT_TRUE(waitUntil([&] { return screen.dialog<PaymentChannelDialog>() != nullptr; }));
        const auto choose = [&screen] { screen.dialog<PaymentChannelDialog>()->option(0)->click(); };
        const auto pay = [&screen] {
            ASSERT_TRUE(waitUntil([&] { return screen.dialog<SimulatedPaymentDialog>() != nullptr; }));
            screen.dialog<SimulatedPaymentDialog>()->confirmButton()->click();
        };
        if (c.entry == RestEntry::memberChannelChosenByTheNext) {
            answer = choose;
        } else if (c.entry == RestEntry::memberOrder) {
            choose();
            answer = pay;
        } else {
            choose();
            pay();
        }
        said = [&screen] { return screen.overlays->currentSnackBarText(); };
        // Ended, or waiting for a payment that nobody makes.
        ended = [this, &screen] {
            return !container->read(memberPurchaseProvider) || screen.dialog<SimulatedPaymentDialog>();
        };
        break;
    }
    case RestEntry::withdrawConfirmedByTheNext:
    case RestEntry::withdraw:
    case RestEntry::paymentAccountSavedByTheNext: {
        auto* page = screen.place(new IncomePage(screen.context, screen.page));
        ASSERT_TRUE(waitUntil([&] {
            return page->summaryView()->withdrawButton()->isEnabled() && !page->accountCard()->subtitle().isEmpty();
        }));
        holdTheWait();
        mark = stub.requests().size();
        if (c.entry == RestEntry::paymentAccountSavedByTheNext) {
            tap(page->accountCard());
            ASSERT_TRUE(waitUntil([&] { return screen.dialog<IncomeAccountDialog>() != nullptr; }));
            answer = [&screen] { screen.dialog<IncomeAccountDialog>()->saveButton()->click(); };
        } else {
            page->summaryView()->withdrawButton()->click();
            ASSERT_TRUE(waitUntil([&] { return screen.dialog<AlertDialog>() != nullptr; }));
            const auto confirm = [&screen] { screen.dialog<AlertDialog>()->button(1)->click(); };
            if (c.entry == RestEntry::withdraw) {
                confirm();
            } else {
                answer = confirm;
            }
        }
        said = [&screen] { return screen.overlays->currentSnackBarText(); };
        ended = [page] { return !page->isWithdrawing(); };
        break;
    }
    case RestEntry::settingsReload:
    case RestEntry::profileAvatar:
    case RestEntry::profileUpdate:
    case RestEntry::avatarReset:
    case RestEntry::llmSettings:
    case RestEntry::password: {
        if (c.entry == RestEntry::settingsReload) {
            holdTheWait();
        }
        auto* page = screen.place(new SettingsPage(screen.context, screen.page));
        if (c.entry != RestEntry::settingsReload) {
            ASSERT_TRUE(waitUntil([&] { return page->hasLoaded(); }));
        }
        if (c.entry == RestEntry::profileAvatar) {
            picker->next = { pictureFile() };
            await(page->pickAvatar());
            ASSERT_TRUE(page->hasPendingAvatar());
        }
        holdTheWait();
        mark = c.entry == RestEntry::settingsReload ? mark : stub.requests().size();
        switch (c.entry) {
        case RestEntry::profileAvatar:
        case RestEntry::profileUpdate:
            page->profileSection()->nicknameField()->setText(QStringLiteral("anna typed"));
            page->profileSection()->saveButton()->click();
            break;
        case RestEntry::avatarReset:
            page->resetAvatar();
            break;
        case RestEntry::llmSettings:
            page->llmSection()->saveButton()->click();
            break;
        case RestEntry::password:
            page->passwordSection()->oldPasswordField()->setText(QStringLiteral("anna-old"));
            page->passwordSection()->newPasswordField()->setText(QStringLiteral("anna-new"));
            page->passwordSection()->changeButton()->click();
            break;
        default:
            break;
        }
        said = [page] {
            QStringList texts;
            for (SettingsMessageCard* card : { page->successCard(), page->errorCard(),
                     page->llmSection()->successCard(), page->llmSection()->errorCard() }) {
                texts << card->message().value_or(QString());
            }
            return texts.join(QLatin1Char('|'));
        };
        ended = [page] { return page->hasLoaded() && !page->isBusy(); };
        annasOnScreen = [page] {
            QStringList shown;
            for (const QLineEdit* field : { page->profileSection()->nicknameField(),
                     page->llmSection()->endpointField(), page->llmSection()->apiKeyField() }) {
                if (field->text().contains(QStringLiteral("anna"))) {
                    shown << field->text();
                }
            }
            if (page->hasPendingAvatar()) {
                shown << QStringLiteral("picked avatar");
            }
            return shown.join(QLatin1Char('|')).toStdString();
        };
        if (c.entry == RestEntry::profileUpdate) {
            // Ben resets his picture: his profile, as the service has it since, fills his form again,
            // which nothing of Anna's save made count as edited.
            afterwards = [page] {
                await(page->resetAvatar());
                EXPECT_EQ(page->profileSection()->nicknameField()->text().toStdString(), "BEN late");
            };
        }
        break;
    }
    }

    // At the wait: the session passes to Ben (the service now answers each account's user as it has
    // it since), then the work goes on.
    if (held) {
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; })) << "the work waits on " << c.path;
        switchToBen();
        serveMe(stub, "late");
        held->release();
    } else {
        switchToBen();
        serveMe(stub, "late");
    }
    answer();
    if (running) {
        await(std::move(*running));
    }
    ASSERT_TRUE(waitUntil(ended)) << "the work ends";
    if (*c.says) {
        EXPECT_TRUE(waitUntil([&] { return said().contains(QString::fromUtf8(c.says)); }))
            << "the screen says: " << said().toStdString();
    }
    if (showsBensBook) {
        EXPECT_TRUE(waitUntil(showsBensBook)) << "the page shows Ben's book";
    }
    EXPECT_EQ(annasOnScreen(), "") << "the page shows Ben what Anna had";
    settle();

    // Nothing of Anna's work went out with another token, nothing of hers was stored after her
    // session ended, nothing was stored for Ben, and the session stays Ben's.
    EXPECT_EQ(requestsNotFor(mark, kAnna, isScreenLoad), std::vector<std::string>())
        << "Anna's work went out for another";
    EXPECT_EQ(studyTrace(), c.chapter) << "Anna's chapter";
    EXPECT_EQ(restTraces(), "") << "stored after Anna's session ended, or for Ben";
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "") << "Ben's data landed";
    const std::optional<SessionSnapshot> session = container->read(sessionControllerProvider).valueOrNull();
    ASSERT_TRUE(session && session->user);
    EXPECT_EQ(userIdOf(*session->user), kBen.id) << "the session is Ben's";
    afterwards();
}

const char* const kDraft = "draft article=- task=- result=no cards=0 documents=1";
const char* const kQueued = "queued article=55 task=9 result=no cards=0 documents=1";
const char* const kComplete = "complete article=55 task=- result=no cards=0 documents=1";

INSTANTIATE_TEST_SUITE_P(EveryEntryAndWait, RestSwitchTest,
    ::testing::Values(RestCase { "analysis_upload", RestEntry::analysisUpload, "POST", "/api/articles/import/text",
                          "章节提交中断：登录的账号已切换，收到的内容未保存",
                          "failed article=- task=- result=no cards=0 documents=1" },
        RestCase { "analysis_start", RestEntry::analysisStart, "POST", "/api/v1/mobile/articles/55/analyze",
            "章节提交中断：登录的账号已切换，收到的内容未保存",
            "failed article=55 task=- result=no cards=0 documents=1" },
        RestCase { "analysis_confirmed_by_the_next", RestEntry::analysisConfirmedByTheNext, "", "",
            "章节提交中断：登录的账号已切换，请求未发送", kDraft },
        RestCase { "analysis_task", RestEntry::analysisTask, "GET", "/api/tasks/9",
            "任务查询中断：登录的账号已切换，收到的内容未保存", kQueued },
        RestCase { "analysis_result", RestEntry::analysisResult, "GET", "/api/articles/55/annotations",
            "任务查询中断：登录的账号已切换，收到的内容未保存", kQueued },
        RestCase { "import_fetch", RestEntry::importFetch, "POST", "/api/articles/crawl", "", kDraft },
        RestCase { "import_file_picked_by_the_next", RestEntry::importFilePickedByTheNext, "", "",
            "导入失败：登录的账号已切换，请求未发送", kDraft },
        RestCase { "reading_time", RestEntry::readingTime, "", "", "", kDraft },
        RestCase { "quiz_generate", RestEntry::quizGenerate, "POST", "/api/articles/55/questions/generate",
            "出题失败：登录的账号已切换，请求未发送", kComplete },
        RestCase { "quiz_questions", RestEntry::quizQuestions, "GET", "/api/articles/55/questions",
            "出题失败：登录的账号已切换，收到的内容未保存", kComplete },
        RestCase { "quiz_answered_by_the_next", RestEntry::quizAnsweredByTheNext, "", "",
            "提交答案失败：登录的账号已切换，请求未发送", kComplete },
        RestCase { "quiz_answer", RestEntry::quizAnswer, "POST", "/api/questions/801/answer",
            "提交答案失败：登录的账号已切换，收到的内容未保存", kComplete },
        RestCase { "wrong_list", RestEntry::wrongList, "GET", "/api/wrong-questions" },
        RestCase { "wrong_list_beside_the_study", RestEntry::wrongListBesideTheStudy },
        RestCase { "wrong_entry_opened_by_the_next", RestEntry::wrongEntryOpenedByTheNext },
        RestCase { "wrong_entry_answered_by_the_next", RestEntry::wrongEntryAnsweredByTheNext },
        RestCase { "official_import", RestEntry::officialImport, "POST", "/api/vocabulary/official/books/b1/import-all",
            "已导入 3 个单词到生词本" },
        RestCase { "member_channel_chosen_by_the_next", RestEntry::memberChannelChosenByTheNext, "", "",
            "操作失败：登录的账号已切换，请求未发送" },
        RestCase { "member_order", RestEntry::memberOrder, "POST", "/api/member/order",
            "操作失败：登录的账号已切换，请求未发送" },
        RestCase {
            "member_confirm", RestEntry::memberConfirm, "POST", "/api/member/order/anna-order/confirm", "会员已激活" },
        RestCase { "withdraw_confirmed_by_the_next", RestEntry::withdrawConfirmedByTheNext, "", "",
            "提现失败：登录的账号已切换，请求未发送" },
        RestCase { "withdraw", RestEntry::withdraw, "POST", "/api/income/withdraw", "已提交提现 ¥12.50" },
        RestCase { "payment_account_saved_by_the_next", RestEntry::paymentAccountSavedByTheNext, "", "",
            "保存失败：登录的账号已切换，请求未发送" },
        RestCase { "settings_reload", RestEntry::settingsReload, "GET", "/api/auth/me" },
        RestCase { "profile_avatar", RestEntry::profileAvatar, "POST", "/api/user/avatar",
            "保存失败: 登录的账号已切换，请求未发送" },
        RestCase { "profile_update", RestEntry::profileUpdate, "PUT", "/api/user/profile",
            "保存失败: 登录的账号已切换，收到的内容未保存" },
        RestCase { "avatar_reset", RestEntry::avatarReset, "POST", "/api/user/avatar/reset", "已恢复默认头像" },
        RestCase { "llm_settings", RestEntry::llmSettings, "PUT", "/api/user/llm-settings",
            "保存失败: 登录的账号已切换，收到的内容未保存" },
        RestCase { "password", RestEntry::password, "PUT", "/api/user/password", "密码已修改" }),
    [](const ::testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrine::test
