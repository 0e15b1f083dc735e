/*
 * Runs the whole app against a stub server, a test database and a recording speech engine, and
 * gives tests short ways to drive the reader. A test first adds its document, then calls start()
 * and open(); the helpers for the bar, selections and dialogs work on the visible reader page and
 * need both. Actions end in settle(), which handles pending events, while work that takes longer
 * is met with waitUntil(). Rows are written and read directly in the database that the app shares.
 */
#include "reader/reader_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/persistence/persistence_providers.h"
#include "features/reader/presentation/reader_app_bar.h"
#include "features/reader/presentation/reader_page.h"
#include "features/reader/presentation/windowed_reading_pane.h"
#include "shared/widgets/overlay_host.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>

namespace kestrine::test {

// The text is built a sentence at a time and then cut to exactly count characters, so it may end
// in the middle of a word. Every sixth sentence closes a paragraph, and the running number makes
// the sentences differ.
QString readingText(qsizetype count)
{
    QString text;
    for (int i = 0; text.size() < count; ++i) {
        text += QStringLiteral("Sentence %1 of the reading text goes on for a while. ").arg(i);
        if (i % 6 == 5) {
            text += QStringLiteral("\n\n");
        }
    }
    text.truncate(count);
    return text;
}

void ReaderTest::SetUp()
{
    NetworkTest::SetUp();
    data.addNotebook(QStringLiteral("nb"), -1);
}

void ReaderTest::TearDown()
{
    // The watch goes first, since its callback writes into this object. The app follows, before
    // the base class takes down what the app was running on.
    _savesWatch.cancel();
    harness.reset();
    NetworkTest::TearDown();
}

void ReaderTest::start(QSize size, std::optional<SessionSnapshot> session)
{
    AppConfig config;
    config.apiBaseUrl = QUrl(stub.origin() + QStringLiteral("/api"));
    harness = std::make_unique<AppHarness>(
        std::vector<ProviderOverride> {
            storage.override(),
            appDatabaseProvider.overrideWithValue(data.db),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(data.clock)),
            fixedSession(std::move(session)),
            appConfigProvider.overrideWithValue(config),
            secureStorageProvider.overrideWithValue(secure),
            preferencesProvider.overrideWithValue(preferences),
            httpLimitsProvider.overrideWithValue(limits),
            hostResolutionSettingsProvider.overrideWithValue(resolution),
            anonymousIdSourceProvider.overrideWithValue(std::make_shared<FixedAnonymousId>()),
            textToSpeechProvider.overrideWithValue(std::static_pointer_cast<platform::TextToSpeech>(engine)),
        },
        size);
    // A stored session: no request waits for an anonymous token first.
    await(harness->container().read(sessionStoreProvider)->save(QStringLiteral("learner-token"), -1));
    harness->settle();
}

ReaderPage* ReaderTest::page()
{
    // Several reader pages can exist while routes change, and a covered one is hidden. Only a
    // visible one counts, and null means that the reader is not in front.
    for (ReaderPage* candidate : window().findChildren<ReaderPage*>()) {
        if (candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

ReaderPage* ReaderTest::open(const QString& location, bool pushed)
{
    if (pushed) {
        // The notebook page is put underneath, so that leaving the reader has somewhere to go back
        // to.
        harness->router().go(QStringLiteral("/notebooks/nb"));
        settle();
        harness->router().push(location);
    } else {
        harness->router().go(location);
    }
    // A column width above zero shows that the pane has been laid out. Without that wait a test
    // could act on a page that has no lines yet.
    const bool shown
        = waitUntil([this] { return page() && page()->pane() && page()->pane()->innerPane()->columnWidth() > 0; });
    settle();
    return shown ? page() : nullptr;
}

QWidget& ReaderTest::window()
{
    return harness->app();
}

OverlayHost& ReaderTest::overlays()
{
    return *harness->app().overlays();
}

ReaderAppBar& ReaderTest::bar()
{
    return *page()->appBar();
}

void ReaderTest::settle(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        // processEvents() does not by itself delete objects passed to deleteLater() at this level,
        // so these events are sent explicitly. Otherwise closed pages and dialogs would still be
        // found by findChildren().
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void ReaderTest::select(qint64 start, qint64 end)
{
    WindowedReadingPane* pane = page()->pane();
    // The inner pane holds only the current block, so document offsets are made relative to its
    // start. If the block began at 1000, offset 1015 would become 15. Both ends have to lie in
    // that block.
    const qint64 blockStart = pane->blocks()[size_t(pane->currentBlock())].start;
    QTextCursor cursor = pane->innerPane()->textCursor();
    cursor.setPosition(int(start - blockStart));
    cursor.setPosition(int(end - blockStart), QTextCursor::KeepAnchor);
    pane->innerPane()->setTextCursor(cursor);
    settle();
}

void ReaderTest::choose(const QString& menuValue)
{
    QAction* entry = bar().menuEntry(menuValue);
    EXPECT_TRUE(entry) << menuValue.toStdString();
    if (entry) {
        entry->trigger();
    }
    settle();
}

QWidget* ReaderTest::dialog()
{
    waitUntil([this] { return overlays().modalCount() > 0; });
    return overlays().topModalContent();
}

bool ReaderTest::pressInDialog(const QString& label)
{
    QWidget* content = dialog();
    if (!content) {
        return false;
    }
    for (QPushButton* button : content->findChildren<QPushButton*>()) {
        if (button->text() == label) {
            button->click();
            settle();
            // Return at once: the click and settle() may have deleted the dialog, and with it the
            // other buttons in this list.
            return true;
        }
    }
    return false;
}

QString ReaderTest::snackBar()
{
    return overlays().currentSnackBarText();
}

void ReaderTest::completeChapters(const QString& documentId, const QString& result, bool withArticle)
{
    StudyChaptersCompanion changes;
    changes.state = QStringLiteral("complete");
    changes.resultJson = std::optional<QString>(result);
    if (withArticle) {
        changes.remoteArticleId = std::optional<qint64>(55);
    }
    // An update changes existing rows only, so the chapters must be there already. Every chapter
    // of the document gets the same result.
    await(data.db->update(std::move(changes), StudyChaptersTable::documentId == documentId));
}

std::vector<Annotation> ReaderTest::annotationRows(const QString& documentId)
{
    return await(data.db->select<AnnotationsTable>(
        { .where = AnnotationsTable::documentId == documentId, .orderBy = { AnnotationsTable::startOffset.asc() } }));
}

void ReaderTest::watchSaves(const QString& documentId)
{
    saves.clear();
    // The flag is shared because the callback outlives this function and the wait below reads it
    // too.
    auto first = std::make_shared<bool>(true);
    _savesWatch = data.db->watch<ReadingProgressEntriesTable>(
        { .where = ReadingProgressEntriesTable::documentId == documentId },
        [this, first](std::vector<ReadingProgressEntry> rows) {
            // The first delivery is what is stored already.
            if (std::exchange(*first, false)) {
                return;
            }
            // -1 stands for a document without a progress row.
            saves.push_back(rows.empty() ? -1 : rows.front().characterOffset);
        });
    // Returning only after the first delivery makes sure that it is not mistaken for a save made
    // by the test.
    waitUntil([first] { return !*first; });
}

} // namespace kestrine::test
