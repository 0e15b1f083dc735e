// The capture page: drafts restored and saved (after typing, in the background, on leaving),
// the page limit, adding a page through the crop page, and the import.
#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/async/completion.h"
#include "core/async/keyed_async_lock.h"
#include "core/navigation/locations.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/file_dialog_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/capture_page.h"
#include "features/tablet/presentation/crop_page.h"
#include "features/tablet/presentation/pan_zoom_image_view.h"
#include "features/tablet/tablet_providers.h"
#include "platform/ending_without_asking.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "support/ending_mark.h"
#include "support/fake_file_selector.h"
#include "support/utf8.h"
#include "tablet/tablet_fixture.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <optional>

namespace kestrine::test {
namespace {

// Lost camera photos as the platform hands them back: held until the test answers.
class HeldPhotoGateway final : public PhotoGateway {
public:
    Completion<std::vector<QByteArray>> recovery;
    int recoveries = 0;

    QCoro::Task<std::optional<QByteArray>> pick(ImageSource) override { co_return std::nullopt; }
    QCoro::Task<std::vector<QByteArray>> recover() override
    {
        ++recoveries;
        co_return co_await recovery;
    }
};

class CapturePageTest : public TabletTest {
protected:
    // Stores a draft of `count` pages with the given transcripts before the page opens.
    void seed(int count, const QString& text = s("page text"), const QString& title = s("Captured"))
    {
        auto pages = std::make_shared<std::vector<CapturedPage>>();
        const QColor colours[] { Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta };
        for (int i = 0; i < count; ++i) {
            const QByteArray picture = plainPicture(300, 400, colours[i % 3]);
            pages->push_back(CapturedPage(picture, picture, { .text = text }));
        }
        await(repo->saveDraft(s("nb"), title, pages));
    }
    // Opens the page over the notebook's page, which sits over the page at `under` when one is given.
    // With `untilIdle` false it returns as soon as the page is there.
    void open(QSize size = QSize(1280, 800), const QString& under = QString(), bool untilIdle = true)
    {
        std::vector<ProviderOverride> overrides { appDatabaseProvider.overrideWithValue(data.db),
            data.storage.override(), clockProvider.overrideWithValue(std::shared_ptr<Clock>(data.clock)),
            studyRemoteProvider.overrideWith([](Ref&, const LearnerKey&) { return std::shared_ptr<StudyRemote>(); }),
            fileSelectorProvider.overrideWithValue(std::shared_ptr<platform::FileSelector>(selector)),
            fixedSession(signedInSession()) };
        if (gateway) {
            overrides.push_back(photoGatewayProvider.overrideWithValue(std::shared_ptr<PhotoGateway>(gateway)));
        }
        harness = std::make_unique<AppHarness>(std::move(overrides), size);
        harness->settle();
        showNotebookPage(*harness, under);
        harness->router().push(locations::notebook(s("nb")).capture());
        if (untilIdle) {
            ASSERT_TRUE(waitUntil([this] { return page() && page()->isReady() && !page()->isBusy(); }));
        } else {
            ASSERT_TRUE(waitUntil([this] { return page() != nullptr; }));
        }
        spy = std::make_unique<QSignalSpy>(page(), &CapturePage::draftSaveEnded);
    }
    CapturePage* page() { return harness->app().findChild<CapturePage*>(); }
    // Opens the page over a one-page draft, types, holds the database (until `release` completes,
    // the transaction returned), clicks 导入, whose draft save then waits, and ends the program as
    // the runner does on SIGTERM.
    QCoro::Task<> endWhileTheImportsDraftSaveIsHeld(Completion<>& release)
    {
        seed(1, QString());
        open();
        type(s("typed before the import"));
        auto holding = [&release](Executor&) -> QCoro::Task<> { co_await release; };
        QCoro::Task<> held = data.db->transaction(holding);
        page()->importButton()->click();
        platform::markEndingWithoutAsking();
        harness->app().window()->close();
        harness->settle();
        return held;
    }
    CaptureDraft stored() { return await(repo->loadDraft(s("nb"))); }
    void type(const QString& text) { page()->transcriptField()->insertPlainText(text); }
    void saveShot(const char* name)
    {
        const QByteArray folder = qgetenv("KESTRINE_SHOT_DIR");
        if (!folder.isEmpty()) {
            harness->settle();
            harness->app().window()->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + s(name));
        }
    }

    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
    std::shared_ptr<HeldPhotoGateway> gateway;
    std::unique_ptr<AppHarness> harness;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(CapturePageTest, RestoresTheDraftAndRefusesAnEleventhPage)
{
    seed(10);
    open();
    EXPECT_EQ(page()->pages().size(), 10u);
    EXPECT_EQ(page()->titleField()->text(), s("Captured"));
    EXPECT_EQ(page()->transcriptField()->toPlainText(), s("page text"));
    page()->cameraButton()->click();
    EXPECT_EQ(page()->message(), s("一次最多 10 页，请分批导入"));
    EXPECT_EQ(selector->opened, 0);
    EXPECT_EQ(page()->pages().size(), 10u);
}

TEST_F(CapturePageTest, ToldOfAnotherLearnerThePageDropsTheDraftOfTheOneBefore)
{
    seed(2, s("anna's text"), s("anna's title"));
    open();
    ASSERT_EQ(page()->pages().size(), 2u);
    SessionSnapshot other = signedInSession();
    other.user->setId(8);
    harness->container().notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(other));
    // The page has restored what it holds for the next learner (nothing: the notebook is not theirs).
    ASSERT_TRUE(waitUntil([this] { return page()->pages().empty() && !page()->isBusy(); }))
        << "the next learner is shown the pages of the one before";
    EXPECT_EQ(page()->titleField()->text(), QString());
    EXPECT_EQ(page()->transcriptField()->toPlainText(), QString());
    // The draft stays the learner's before, for their next session.
    const CaptureDraft annas = stored();
    EXPECT_EQ(annas.pages.size(), 2u);
    EXPECT_EQ(annas.title, s("anna's title"));
}

TEST_F(CapturePageTest, LostCameraPhotosComeBackAsPagesOrTheDraftStaysAsItWas)
{
    const QString recovered = s("已恢复相机中断图片，请选择对应页面继续裁切和校对。");
    const QString failed = s("未能恢复相机中断图片，已保存的草稿仍保留。");
    const QByteArray photo = plainPicture(300, 400, Qt::darkGreen);
    struct Case {
        const char* name;
        int draftPages;
        std::function<void(Completion<std::vector<QByteArray>>&)> answer;
        size_t pages;
        QString message;
    };
    const Case cases[] {
        { "two photos", 0,
            [&](auto& answer) {
                answer.complete(std::vector<QByteArray> { photo, photo });
            },
            2, recovered },
        { "three photos beside nine pages: the eleventh and after are dropped", 9,
            [&](auto& answer) {
                answer.complete(std::vector<QByteArray> { photo, photo, photo });
            },
            10, recovered },
        { "none", 1, [](auto& answer) { answer.complete(std::vector<QByteArray>()); }, 1, QString() },
        { "the platform fails", 1,
            [](auto& answer) { answer.fail(std::make_exception_ptr(std::runtime_error("camera gone"))); }, 1, failed },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.draftPages > 0) {
            seed(each.draftPages);
        }
        gateway = std::make_shared<HeldPhotoGateway>();
        each.answer(gateway->recovery);
        open();
        EXPECT_EQ(gateway->recoveries, 1);
        EXPECT_EQ(page()->pages().size(), each.pages);
        EXPECT_EQ(page()->message(), each.message);
        EXPECT_EQ(stored().pages.size(), each.pages);
        for (size_t i = size_t(each.draftPages); i < each.pages; ++i) {
            EXPECT_EQ(page()->pages()[i].original, photo);
            EXPECT_TRUE(page()->pages()[i].text.isEmpty());
        }
        spy.reset();
        harness.reset();
        await(repo->saveDraft(s("nb"), QString(), std::make_shared<std::vector<CapturedPage>>()));
    }
}

TEST_F(CapturePageTest, APlatformThatDoesNotAnswerIsGivenUpAfterFiveSeconds)
{
    seed(1);
    gateway = std::make_shared<HeldPhotoGateway>();
    open(QSize(1280, 800), QString(), false);
    ASSERT_TRUE(waitUntil([this] { return gateway->recoveries == 1; }));
    harness->settle();
    EXPECT_TRUE(page()->isBusy());
    data.clock->advance(std::chrono::milliseconds(4999));
    harness->settle();
    EXPECT_TRUE(page()->isBusy());
    EXPECT_FALSE(page()->cameraButton()->isEnabled());
    data.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([this] { return !page()->isBusy(); }));
    EXPECT_EQ(page()->message(), s("未能恢复相机中断图片，已保存的草稿仍保留。"));
    saveShot("capture-page-recovery-failed.png");
    EXPECT_TRUE(page()->cameraButton()->isEnabled());
    EXPECT_EQ(page()->pages().size(), 1u);
    // A late answer adds nothing.
    gateway->recovery.complete(std::vector<QByteArray> { plainPicture(300, 400) });
    harness->settle();
    EXPECT_EQ(page()->pages().size(), 1u);
    EXPECT_EQ(stored().pages.size(), 1u);
    EXPECT_EQ(spy->count(), 0);
}

TEST_F(CapturePageTest, APageClosedWhileThePlatformRecoversTakesNothingIn)
{
    seed(1);
    gateway = std::make_shared<HeldPhotoGateway>();
    open(QSize(1280, 800), QString(), false);
    ASSERT_TRUE(waitUntil([this] { return gateway->recoveries == 1; }));
    spy.reset();
    harness.reset();
    gateway->recovery.complete(std::vector<QByteArray> { plainPicture(300, 400) });
    QCoreApplication::processEvents();
    EXPECT_EQ(stored().pages.size(), 1u);
}

TEST_F(CapturePageTest, OneSavePerTypingBurst)
{
    seed(1, QString());
    open();
    type(s("a"));
    data.clock->advance(std::chrono::milliseconds(400));
    type(s("b"));
    data.clock->advance(std::chrono::milliseconds(400));
    type(s("c"));
    data.clock->advance(std::chrono::milliseconds(599));
    harness->settle();
    EXPECT_EQ(spy->count(), 0);
    data.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([this] { return spy->count() == 1; }));
    harness->settle();
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(stored().pages.at(0).text, s("abc"));
    // The title field saves the same way.
    page()->titleField()->setFocus();
    page()->titleField()->insert(s(" more"));
    data.clock->advance(std::chrono::milliseconds(600));
    ASSERT_TRUE(waitUntil([this] { return spy->count() == 2; }));
    EXPECT_EQ(stored().title, s("Captured more"));
}

TEST_F(CapturePageTest, GoingToTheBackgroundSavesAtOnce)
{
    seed(1, QString());
    open();
    type(s("half typed"));
    Q_EMIT static_cast<QGuiApplication*>(QCoreApplication::instance())
        ->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(waitUntil([this] { return spy->count() == 1; }));
    EXPECT_EQ(stored().pages.at(0).text, s("half typed"));
    Q_EMIT static_cast<QGuiApplication*>(QCoreApplication::instance())->applicationStateChanged(Qt::ApplicationActive);
}

// The program goes to the background while 导入 runs: right after the import's own draft save,
// while the import waits on the database, or as it ends, before the page goes. The import clears the
// draft once it has the document; no save behind it may store the draft again (it would come back
// on the next open, and a second 导入 would make the document twice).
TEST_F(CapturePageTest, GoingToTheBackgroundDuringTheImportLeavesNoDraft)
{
    enum class Moment { AfterTheImportsDraftSave, WhileTheImportWaitsOnTheDatabase, AsTheImportEnds };
    const struct {
        const char* name;
        Moment moment;
    } moments[] = { { "right after the import's own draft save", Moment::AfterTheImportsDraftSave },
        { "while the import waits on the database", Moment::WhileTheImportWaitsOnTheDatabase },
        { "as the import ends, before the page goes", Moment::AsTheImportEnds } };
    const auto background = [](Qt::ApplicationState state) {
        Q_EMIT static_cast<QGuiApplication*>(QCoreApplication::instance())->applicationStateChanged(state);
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        seed(1);
        open();
        const size_t documentsBefore = documentRows().size();
        const std::shared_ptr<const KeyedAsyncLock> chain = page()->saveChain();
        Completion<> release;
        auto holding = [&release](Executor&) -> QCoro::Task<> { co_await release; };
        std::optional<QCoro::Task<>> held;
        bool importsDraftSaved = false;
        // Inside the import's own draft save, before the import goes on.
        QObject::connect(page(), &CapturePage::draftSaveEnded, page(), [&](bool saved) {
            if (importsDraftSaved || !saved) {
                return;
            }
            importsDraftSaved = true;
            if (m.moment == Moment::AfterTheImportsDraftSave) {
                background(Qt::ApplicationInactive);
            } else if (m.moment == Moment::WhileTheImportWaitsOnTheDatabase) {
                // The import's transaction queues behind this one.
                held = data.db->transaction(holding);
            }
        });
        if (m.moment == Moment::AsTheImportEnds) {
            QObject::connect(page(), &CapturePage::stepEnded, page(), [&] { background(Qt::ApplicationInactive); });
        }
        page()->importButton()->click();
        ASSERT_TRUE(waitUntil([&] { return importsDraftSaved; }));
        if (m.moment == Moment::WhileTheImportWaitsOnTheDatabase) {
            background(Qt::ApplicationInactive);
            release.complete();
        }
        // The import has replaced the page, and no draft save runs or waits any more.
        ASSERT_TRUE(waitUntil([&] { return page() == nullptr && chain->isIdle(); }));
        if (held) {
            await(std::move(*held));
        }
        background(Qt::ApplicationActive);
        EXPECT_EQ(documentRows().size(), documentsBefore + 1);
        EXPECT_TRUE(stored().pages.empty());
        spy.reset();
        harness.reset();
    }
}

TEST_F(CapturePageTest, LeavingWithinTheDelaySavesOnceAtOnce)
{
    seed(1, QString());
    open();
    type(s("typed"));
    page()->appBar()->backButton()->click();
    ASSERT_TRUE(waitUntil([this] { return spy->count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return page() == nullptr; }));
    EXPECT_EQ(stored().pages.at(0).text, s("typed"));
    EXPECT_EQ(spy->count(), 1);
    const QString value = await(data.db->selectFirst<AppMetadataTable>(
                                    { .where = AppMetadataTable::key == Stores::captureDraft.of(7, s("nb")).text() }))
                              ->value;
    data.clock->advance(std::chrono::milliseconds(600));
    harness->settle();
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(harness->router().location(), locations::notebook(s("nb")).path());
    EXPECT_EQ(await(data.db->selectFirst<AppMetadataTable>(
                        { .where = AppMetadataTable::key == Stores::captureDraft.of(7, s("nb")).text() }))
                  ->value,
        value);
}

TEST_F(CapturePageTest, EveryWayOfLeavingSavesOnceThroughTheLeaveRoutine)
{
    struct Way {
        const char* name;
        std::function<void()> leave;
    };
    const Way ways[] {
        { "the app bar's back button, twice",
            [this] {
                page()->appBar()->backButton()->click();
                page()->appBar()->backButton()->click();
            } },
        { "the system back (the mouse's back button)", [this] { QTest::mouseClick(page(), Qt::BackButton); } },
        { "closing the window",
            [this] {
                QCloseEvent close;
                QCoreApplication::sendEvent(harness->app().window(), &close);
                // The window stays open while the page saves and goes.
                EXPECT_FALSE(close.isAccepted());
            } },
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        seed(1, QString());
        open();
        type(s("typed"));
        way.leave();
        ASSERT_TRUE(waitUntil([this] { return spy->count() == 1; }));
        ASSERT_TRUE(waitUntil([this] { return page() == nullptr; }));
        EXPECT_EQ(stored().pages.at(0).text, s("typed"));
        // The typing save that was pending does not run as well.
        data.clock->advance(std::chrono::milliseconds(600));
        harness->settle();
        EXPECT_EQ(spy->count(), 1);
        EXPECT_EQ(harness->router().location(), locations::notebook(s("nb")).path());
        EXPECT_TRUE(harness->app().window()->isVisible());
        spy.reset();
        harness.reset();
    }
}

// The session ends the program (SIGTERM, a log-out) while the page shows: nobody will answer, so
// the page stores its draft as on leaving, asks nothing, and the window closes, which ends the run.
// The next start finds the draft as it was typed.
TEST_F(CapturePageTest, AnEndingWithoutAskingStoresTheDraftAndClosesTheWindow)
{
    const EndingMarkCleared mark;
    seed(1, QString());
    open();
    page()->titleField()->setText(s("Kept title"));
    type(s("typed before the end"));
    // What the runner does on SIGTERM: marks the end as unanswered, then closes the window.
    platform::markEndingWithoutAsking();
    harness->app().window()->close();
    ASSERT_TRUE(waitUntil([this] { return !harness->app().window()->isVisible(); }));
    EXPECT_EQ(harness->app().findChild<AlertDialog*>(), nullptr);
    EXPECT_EQ(stored().pages.at(0).text, s("typed before the end"));
    EXPECT_EQ(spy->count(), 1);

    EndingMarkCleared::clear();
    spy.reset();
    harness.reset();
    open();
    EXPECT_EQ(page()->titleField()->text(), s("Kept title"));
    EXPECT_EQ(page()->transcriptField()->toPlainText(), s("typed before the end"));
}

// The end comes while 导入 stores the draft it is about to import: the end waits for that save,
// so the typed text is either in the draft or in the imported document, never in neither.
TEST_F(CapturePageTest, AnEndingWhileTheImportStoresTheDraftWaitsForThatSave)
{
    const EndingMarkCleared mark;
    Completion<> release;
    QCoro::Task<> held = endWhileTheImportsDraftSaveIsHeld(release);
    ASSERT_TRUE(page()->isBusy());
    EXPECT_TRUE(harness->app().window()->isVisible());
    EXPECT_EQ(spy->count(), 0);

    release.complete();
    int savesWhenClosed = -1;
    ASSERT_TRUE(waitUntil([&] {
        if (harness->app().window()->isVisible()) {
            return false;
        }
        savesWhenClosed = spy->count();
        return true;
    }));
    EXPECT_EQ(savesWhenClosed, 1);
    await(std::move(held));
    EndingMarkCleared::clear();
    spy.reset();
    harness.reset();
}

// The window, and the page with it, go while the end waits for the import's draft save: the save
// still stores what was typed, and nothing of the page is touched once it has gone.
TEST_F(CapturePageTest, AWindowThatGoesWhileTheEndWaitsForTheImportsDraftSaveKeepsTheDraft)
{
    const EndingMarkCleared mark;
    Completion<> release;
    QCoro::Task<> held = endWhileTheImportsDraftSaveIsHeld(release);
    spy.reset();
    harness.reset();

    release.complete();
    await(std::move(held));
    EXPECT_EQ(stored().pages.at(0).text, s("typed before the import"));
    EXPECT_TRUE(documentRows().empty());
}

TEST_F(CapturePageTest, ABackBeforeTheLeaveRoutinesOwnPopPopsOnlyThisPage)
{
    seed(1, QString());
    open(QSize(1280, 800), locations::home());
    type(s("typed"));
    // The back comes once the draft is saved, ahead of the pop the routine queues then.
    bool pressed = false;
    QObject::connect(
        page(), &CapturePage::stepEnded, page(),
        [this, &pressed] {
            if (!pressed) {
                pressed = true;
                page()->appBar()->backButton()->click();
            }
        },
        Qt::QueuedConnection);
    page()->appBar()->backButton()->click();
    ASSERT_TRUE(waitUntil([this] { return spy->count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return page() == nullptr; }));
    harness->settle();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(harness->router().location(), locations::notebook(s("nb")).path());
    EXPECT_EQ(stored().pages.at(0).text, s("typed"));
}

TEST_F(CapturePageTest, ThePageImageZoomsWithTheWheelAndPansByDragging)
{
    seed(1);
    open();
    PanZoomImageView* view = page()->imageView();
    ASSERT_NE(view, nullptr);
    harness->settle();
    EXPECT_EQ(view->height(), 280);
    QWidget* area = view->viewport();
    const QPointF centre = QRectF(area->rect()).center();
    const auto wheel = [&](int delta) {
        QWheelEvent event(centre, area->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(area, &event);
    };
    wheel(120);
    EXPECT_GT(view->zoom(), 1.0);
    wheel(-4800);
    EXPECT_DOUBLE_EQ(view->zoom(), 0.8);
    wheel(4800);
    EXPECT_DOUBLE_EQ(view->zoom(), 2.5);
    // Zoomed in, the picture is taller than its box and a drag moves it.
    const int before = view->verticalScrollBar()->value();
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, area->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(area, &event);
    };
    mouse(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse(QEvent::MouseMove, centre + QPointF(0, -40), Qt::LeftButton);
    mouse(QEvent::MouseMove, centre + QPointF(0, -80), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, centre + QPointF(0, -80), Qt::NoButton);
    EXPECT_NE(view->verticalScrollBar()->value(), before);
}

TEST_F(CapturePageTest, ARefusedImportKeepsTheDraft)
{
    seed(2, QString());
    open();
    page()->importButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !page()->isBusy() && !page()->message().isEmpty(); }));
    EXPECT_EQ(page()->message(), s("保存失败，请检查标题及每页正文，输入仍保留"));
    EXPECT_EQ(stored().pages.size(), 2u);
    EXPECT_TRUE(documentRows().empty());
}

TEST_F(CapturePageTest, ImportReplacesThePageWithTheStudyPage)
{
    seed(3);
    open();
    saveShot("capture-page-1280.png");
    page()->importButton()->click();
    ASSERT_TRUE(waitUntil([this] { return page() == nullptr; }));
    const auto documents = documentRows();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(harness->router().location(), locations::document(documents[0].id).study());
    EXPECT_EQ(documents[0].content, s("page text\n\npage text\n\npage text"));
    EXPECT_TRUE(stored().pages.empty());
    // Back from the study page leads to the notebook, not to the capture page.
    harness->router().pop();
    harness->settle();
    EXPECT_EQ(harness->router().location(), locations::notebook(s("nb")).path());
}

TEST_F(CapturePageTest, AddingAPageThroughTheCropPage)
{
    open(QSize(390, 844));
    // Cancelling the picker adds nothing and says nothing.
    page()->galleryButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !page()->isBusy(); }));
    EXPECT_TRUE(page()->pages().empty());
    EXPECT_TRUE(page()->message().isEmpty());

    const QString path = data.storage.path(s("photo.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(plainPicture(300, 400, Qt::darkGreen));
    file.close();
    selector->next = path;
    page()->galleryButton()->click();
    ASSERT_TRUE(waitUntil([this] { return harness->app().findChild<CropPage*>() != nullptr; }));
    saveShot("crop-sheet-390.png");
    harness->app().findChild<CropPage*>()->finishButton()->click();
    ASSERT_TRUE(waitUntil([this] { return spy->count() == 1; }));
    ASSERT_TRUE(waitUntil([this] { return page() && !page()->isBusy(); }));
    ASSERT_EQ(page()->pages().size(), 1u);
    EXPECT_TRUE(page()->pages()[0].imageKey.has_value());
    EXPECT_EQ(stored().pages.size(), 1u);
    saveShot("capture-page-390.png");
}

TEST_F(CapturePageTest, ADraftWithAMissingPictureOpensWithThatPageMarked)
{
    seed(3);
    const CaptureDraft draft = stored();
    ASSERT_TRUE(draft.pages.at(1).imageKey.has_value());
    const QString assets = data.storage.documents() + s("/kestrine/assets/7/");
    ASSERT_TRUE(QFile::remove(assets + *draft.pages.at(1).imageKey));
    open();
    ASSERT_EQ(page()->pages().size(), 3u);
    EXPECT_EQ(page()->titleField()->text(), s("Captured"));
    EXPECT_TRUE(page()->titleField()->isEnabled());
    EXPECT_TRUE(page()->cameraButton()->isEnabled());
    EXPECT_FALSE(page()->retryButton()->isVisibleTo(page()));
    EXPECT_EQ(page()->message(), s("第 2 页的图片文件已丢失：选中该页后点“移除此页”即可丢弃，其余页面和转录仍在。"));
    QPushButton* marked = nullptr;
    for (QPushButton* button : page()->findChildren<QPushButton*>()) {
        if (button->text().startsWith(s("第 2 页"))) {
            marked = button;
        }
    }
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->text(), s("第 2 页（图片缺失）"));
    saveShot("capture-page-missing.png");

    // The typed transcripts of the other pages are there, and the missing page can be discarded.
    marked->click();
    EXPECT_EQ(page()->currentIndex(), 1);
    QCoro::Task<> removing = page()->removeCurrent();
    OverlayHost* overlays = harness->app().findChild<OverlayHost*>();
    ASSERT_TRUE(waitUntil([overlays] { return overlays->modalCount() == 1; }));
    qobject_cast<AlertDialog*>(overlays->topModalContent())->button(1)->click();
    await(std::move(removing));
    ASSERT_TRUE(waitUntil([this] { return stored().pages.size() == 2u; }));
    EXPECT_EQ(page()->pages().size(), 2u);
    const CaptureDraft kept = stored();
    EXPECT_EQ(kept.pages.at(0).imageKey, draft.pages.at(0).imageKey);
    EXPECT_EQ(kept.pages.at(1).imageKey, draft.pages.at(2).imageKey);
    EXPECT_FALSE(kept.pages.at(1).image.isEmpty());
}

} // namespace
} // namespace kestrine::test
