#pragma once

// Two accounts on one device, as the account switch tests see them: what the service holds for each
// (every text of it marked with its account), the notes library on screen, and the traces that show
// whatever of one account went out or landed for the other.
#include "sync/account_sync_fixture.h"

#include "core/navigation/page_context.h"
#include "core/platform/platform_providers.h"
#include "core/storage/restore_pause.h"
#include "editor/notes_column_fixture.h"
#include "features/notes/presentation/column/notes_attachments_dialog.h"
#include "features/notes/presentation/column/notes_editor_column.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/notes_add_sentence_dialog.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/library/notes_sentences_tab.h"
#include "features/notes/presentation/note_editor_page.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "features/sync/data/sync_center.h"
#include "shared/web/web_view_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "support/fake_text_to_speech.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kestrine::test {

using namespace std::chrono_literals;

// What the service holds for one account. Every text of it carries `mark`.
struct Holdings {
    const Account* account;
    const char* mark;
    qint64 folderId;
    const char* folderSyncId;
    const char* noteKey;
    qint64 articleId;
    qint64 attachmentId;
};
inline const Holdings kAnnasHoldings { &kAnna, "anna", 300, "anna-folder", "anna-note", 900, 1 };
inline const Holdings kBensHoldings { &kBen, "BEN", 400, "ben-folder", "ben-note", 901, 2 };

inline const Holdings* holdingsOf(const StubRequest& request)
{
    const std::optional<std::string> token = request.header("satoken");
    if (token == kAnna.token) {
        return &kAnnasHoldings;
    }
    return token == kBen.token ? &kBensHoldings : nullptr;
}

inline std::string marked(const Holdings& holdings, const char* what)
{
    return std::string(holdings.mark) + what;
}

// Answers by the request's token: the library of that account (both name their folder "Journal"),
// nothing for any other token.
inline void serveBothAccounts(ServiceStub& stub)
{
    const auto answer = [&stub](const std::string& method, const std::string& path,
                            std::function<Json(const Holdings&)> data, Json none = Json::array()) {
        stub.on(method, path, [data, none](const StubRequest& request) {
            const Holdings* holdings = holdingsOf(request);
            return StubResponse::json(envelopeOf(holdings ? data(*holdings) : none));
        });
    };
    answer("GET", "/api/folders", [](const Holdings& h) {
        return Json::array({ { { "id", h.folderId }, { "name", "Journal" }, { "syncId", h.folderSyncId } } });
    });
    answer("GET", "/api/library", [](const Holdings& h) {
        return Json::array({ { { "id", marked(h, "-item") }, { "syncId", h.noteKey }, { "articleId", h.articleId },
            { "name", marked(h, " diary") } } });
    });
    answer("GET", "/api/user-book-read-record/list", [](const Holdings&) { return Json::array(); });
    answer("GET", "/api/sentences", [](const Holdings& h) {
        return Json::array({ { { "id", h.articleId * 10 }, { "articleId", h.articleId },
            { "sentenceText", marked(h, " sentence") } } });
    });
    for (const Holdings* article : { &kAnnasHoldings, &kBensHoldings }) {
        const std::string key = article->noteKey;
        const std::string id = std::to_string(article->articleId);
        stub.on("GET", "/api/api/article/" + key + "/content.md", [](const StubRequest& request) {
            const Holdings* holdings = holdingsOf(request);
            return holdings ? StubResponse::text(marked(*holdings, " text"))
                            : StubResponse::text("", "text/plain", 404);
        });
        answer("GET", "/api/annotations/article/" + id, [](const Holdings& h) {
            return Json::array({ { { "id", h.articleId * 10 }, { "selectedText", marked(h, " mark") },
                { "content", marked(h, " remark") }, { "startIndex", 0 }, { "endIndex", 4 } } });
        });
        answer("GET", "/api/vocabulary/article/" + id, [](const Holdings& h) {
            return Json::array({ { { "word", marked(h, "-word") } } });
        });
        answer("GET", "/api/articles/" + id + "/attachments", [](const Holdings& h) {
            return Json::array({ { { "id", h.attachmentId }, { "fileName", marked(h, ".png") }, { "fileSize", 10 } } });
        });
        for (const Holdings* file : { &kAnnasHoldings, &kBensHoldings }) {
            stub.on("GET", "/api/articles/" + id + "/attachments/" + std::to_string(file->attachmentId) + "/download",
                [](const StubRequest& request) {
                    const Holdings* holdings = holdingsOf(request);
                    return StubResponse::text(holdings ? marked(*holdings, "-bytes") : "", "application/octet-stream");
                });
        }
        answer(
            "POST", "/api/articles/" + id + "/attachments",
            [](const Holdings& h) {
                return Json { { "id", h.attachmentId * 100 } };
            },
            Json::object());
        stub.onJson("DELETE", "/api/library/" + key, envelopeOf(nullptr));
    }
    acceptArticlePushes(stub, kAnnasHoldings.articleId);
}

// Where sync work waits while the session passes to Ben: a request the stub holds (method and path),
// or a wait of the machine's own.

// The editor column of the notes library over the test's container.
struct LibraryScreen {
    LibraryScreen(ProviderContainer* container, std::shared_ptr<Clock> clock)
    {
        window.resize(1280, 800);
        page = new QWidget(&window);
        page->setGeometry(QRect(QPoint(0, 0), window.size()));
        overlays = new OverlayHost(std::move(clock), &window);
        overlays->setGeometry(QRect(QPoint(0, 0), window.size()));
        state = std::make_unique<NotesLibraryPageState>(PageContext { container, &navigator, overlays }, page);
        column = new NotesEditorColumn(state.get(), false, page);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(column);
        window.show();
        overlays->raise();
    }

    void open(const QString& noteId, qint64 articleId)
    {
        state->onSelectDoc(noteId, articleId, QStringLiteral("Anna diary"));
        ASSERT_TRUE(waitUntil([this] { return !column->editor()->session()->isLoading(); }));
    }
    // Answers the confirmation on screen with its second button.
    void confirm()
    {
        AlertDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<AlertDialog*>(overlays->topModalContent())); }));
        dialog->button(1)->click();
    }

    RecordingNavigator navigator;
    std::unique_ptr<NotesLibraryPageState> state;
    QWidget window;
    QWidget* page = nullptr;
    OverlayHost* overlays = nullptr;
    NotesEditorColumn* column = nullptr;
};

// The single-note page of Anna's library document "anna-doc" over the test's container.
struct PageScreen {
    PageScreen(ProviderContainer* container, std::shared_ptr<Clock> clock)
    {
        window.resize(1280, 800);
        overlays = new OverlayHost(std::move(clock), &window);
        overlays->resize(window.size());
        page = new NoteEditorPage(PageContext { container, &navigator, overlays }, QStringLiteral("anna-doc"), &window);
        page->resize(window.size());
        overlays->raise();
        window.show();
    }

    RecordingNavigator navigator;
    QWidget window;
    OverlayHost* overlays = nullptr;
    NoteEditorPage* page = nullptr;
};

class AccountSwitchTest : public AccountSyncTest {
protected:
    std::vector<ProviderOverride> extraProviders() override
    {
        // The platform's dialogs, as the application wraps them (where each learner's dialogs open).
        platform::PlatformServices services;
        services.fileSelector = files;
        return { platformServicesProvider.overrideWithValue(services),
            textToSpeechProvider.overrideWithValue(
                std::static_pointer_cast<platform::TextToSpeech>(std::make_shared<FakeTextToSpeech>())) };
    }

    // Anna's session ends (the service refuses her token elsewhere) and nobody is signed in.
    void endTheSession()
    {
        stub.onJson("GET", "/api/auth/me", Json { { "code", 401 }, { "message", "expired" } });
        try {
            await(container->notifier(sessionControllerProvider).fetchMe());
        } catch (const std::exception&) {
            // The refusal itself.
        }
        ASSERT_TRUE(waitUntil([this] {
            const std::optional<SessionSnapshot> session = container->read(sessionControllerProvider).valueOrNull();
            return session && !session->isSignedIn();
        }));
    }
    void switchToBen()
    {
        endTheSession();
        signIn(kBen);
    }

    // Anna's folder, bound to her service folder, and her note in it with its file, its row (bound
    // to her service article) and an attachment not uploaded yet. The note's row names her unless
    // `rowNamesHer` is false (a note of an older file, whose row names no account).
    void seedAnnasNote(bool rowNamesHer = true)
    {
        journal = await(db()->insert(FoldersCompanion::insert({ .name = QStringLiteral("Journal") },
            { .userId = optionalText("11"),
                .remoteId = std::optional<qint64>(kAnnasHoldings.folderId),
                .isLocalOnly = false,
                .syncId = optionalText(kAnnasHoldings.folderSyncId) })));
        note = await(db()->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .userId = rowNamesHer ? optionalText("11") : std::nullopt,
                .title = optionalText("Anna diary"),
                .fileName = optionalText("anna-note.md"),
                .folderId = std::optional<qint64>(journal),
                .syncId = optionalText(kAnnasHoldings.noteKey),
                .serverArticleId = std::optional<qint64>(kAnnasHoldings.articleId),
                .syncStatus = QStringLiteral("synced") })));
        const LocalNoteFileStore files(notesFolder());
        await(files.save(QStringLiteral("anna-note"), QStringLiteral("anna text")));
        await(files.save(QStringLiteral("other"), QStringLiteral("another note")));
        await(files.saveAttachment(QStringLiteral("anna-note"), QStringLiteral("anna-local.png"), "anna-png"));
        await(db()->insert(AttachmentsCompanion::insert({ .fileName = QStringLiteral("anna-local.png"), .fileSize = 8 },
            { .articleId = std::optional<qint64>(note),
                .docId = optionalText("anna-note"),
                .syncStatus = QStringLiteral("localOnly") })));
    }

    // Holds the note's lane as a writer would, until the guard goes.
    KeyedAsyncLock::Guard holdLane(const QString& noteId)
    {
        const RestorePause::Pass pass = await(container->read(restorePauseProvider)->enter());
        return await(container->read(noteWriteGateProvider)->acquire(noteId, pass));
    }
    bool laneWaiters(const QString& noteId, size_t count)
    {
        const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
        return waitUntil([&] { return gate->laneWaiters(noteId) == count; });
    }
    QString noteText(const QString& noteId)
    {
        QFile file(notesFolder() + QLatin1Char('/') + noteId + QStringLiteral(".md"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    std::optional<SyncQueueData> noteTask(const QString& syncId)
    {
        return await(db()->selectFirst<SyncQueueTable>({ .where
            = SyncQueueTable::resourceType == QStringLiteral("article") && SyncQueueTable::resourceUuid == syncId }));
    }

    // Rows and files that hold anything marked `mark`, or name `account` as their owner, one a line.
    std::string traces(const QString& mark, qint64 account)
    {
        const QString owner = QString::number(account);
        QStringList found;
        const SqlResult rows = await(db()->selectRaw(QStringLiteral(
            "SELECT 'folder ' || coalesce(name, '') || ' of ' || coalesce(user_id, '') FROM folders "
            "UNION ALL SELECT 'note ' || coalesce(title, '') || ' of ' || coalesce(user_id, '') FROM articles "
            "UNION ALL SELECT 'word ' || word || ' of ' || owner_id FROM local_vocabularies "
            "UNION ALL SELECT 'sentence ' || sentence_text || ' of ' || owner_id FROM local_sentences "
            "UNION ALL SELECT 'annotation ' || selected_text || ' of ' || owner_id FROM note_annotations "
            "UNION ALL SELECT 'attachment ' || file_name || ' of ' FROM attachments "
            "UNION ALL SELECT 'task ' || resource_uuid || ' of ' || coalesce(owner_id, '') FROM sync_queue")));
        for (int row = 0; row < rows.size(); ++row) {
            const QString text = rows.value(row, 0).toText();
            if (text.contains(mark) || text.endsWith(QStringLiteral(" of ") + owner)) {
                found << text;
            }
        }
        QDirIterator files(notesFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(mark)) {
                found << file.fileName();
            }
        }
        return found.join(QLatin1Char('\n')).toStdString();
    }
    // The requests since `mark` that carry another token than `who`'s (the sign-in's own aside, and
    // those `aside` tells).
    std::vector<std::string> requestsNotFor(
        size_t mark, const Account& who, const std::function<bool(const StubRequest&)>& aside = {})
    {
        std::vector<std::string> others;
        for (const StubRequest& request : requestsSince(mark)) {
            if (aside && aside(request)) {
                continue;
            }
            if (request.path.rfind("/api/auth/", 0) != 0 && request.header("satoken") != who.token) {
                others.push_back(request.method + " " + request.path + " " + request.header("satoken").value_or(""));
            }
        }
        return others;
    }

    std::shared_ptr<PickingFileSelector> files = std::make_shared<PickingFileSelector>();
    qint64 journal = 0;
    qint64 note = 0;
};

// The switch tables whose screens include the web page of a material: without a browser engine,
// the page shows its address only. The learners the page asked for a view are kept (whose cookies
// the view would hold).
class WebScreenSwitchTest : public AccountSwitchTest {
protected:
    std::vector<ProviderOverride> extraProviders() override
    {
        std::vector<ProviderOverride> overrides = AccountSwitchTest::extraProviders();
        overrides.push_back(
            webPageViewFactoryProvider.overrideWithValue(WebPageViewFactory([this](QWidget*, qint64 learner) {
                viewsMadeFor.push_back(learner);
                return nullptr;
            })));
        return overrides;
    }

    std::vector<qint64> viewsMadeFor;
};

// Answers `method path` with the data of the account whose token the request carries, in the
// service's envelope; a request of no account is refused.
inline void serveByToken(
    ServiceStub& stub, const std::string& method, const std::string& path, std::function<Json(const Holdings&)> data)
{
    stub.on(method, path, [data](const StubRequest& request) {
        const Holdings* holdings = holdingsOf(request);
        return holdings ? StubResponse::json(envelopeOf(data(*holdings)))
                        : StubResponse::json(Json { { "code", 403 }, { "message", "nobody" } });
    });
}

// A window with overlays for the screens of a switch table's rows.
struct SwitchScreen {
    SwitchScreen(ProviderContainer* container, std::shared_ptr<Clock> clock)
    {
        window.resize(1280, 800);
        page = new QWidget(&window);
        page->setGeometry(QRect(QPoint(0, 0), window.size()));
        overlays = new OverlayHost(std::move(clock), &window);
        overlays->setGeometry(QRect(QPoint(0, 0), window.size()));
        context = PageContext { container, &navigator, overlays };
        window.show();
        overlays->raise();
    }
    template <class W> W* place(W* widget)
    {
        widget->setGeometry(page->rect());
        widget->show();
        overlays->raise();
        return widget;
    }

    RecordingNavigator navigator;
    QWidget window;
    QWidget* page = nullptr;
    OverlayHost* overlays = nullptr;
    PageContext context;
};

} // namespace kestrine::test
