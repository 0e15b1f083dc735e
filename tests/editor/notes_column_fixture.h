#pragma once

#include "core/async/completion.h"
#include "core/persistence/app_database.h"
#include "core/providers/provider_container.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "platform/file_selector.h"
#include "platform/share_sheet.h"
#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_text_to_speech.h"
#include "support/recording_navigator.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {
class NotesEditorColumn;
class NotesLibraryPageState;
class OverlayHost;
} // namespace kestrine

namespace kestrine::test {

// Records what it is asked to share and answers `status`.
class RecordingShareSheet final : public platform::ShareSheet {
public:
    QStringList texts;
    platform::ShareStatus status = platform::ShareStatus::success;
    QCoro::Task<platform::ShareStatus> share(platform::ShareRequest request) override
    {
        texts << request.text;
        co_return status;
    }
};

// Answers every dialog with `next` (several files or one image); keeps what the open dialogs were
// asked with.
class PickingFileSelector final : public platform::FileSelector {
public:
    QStringList next;
    int opened = 0;
    std::vector<platform::FileDialogOptions> asked;
    // While set, a dialog stays open until `release()` (the learner still choosing); `waiting`
    // counts the dialogs held so.
    bool holding = false;
    int waiting = 0;
    void release()
    {
        holding = false;
        _released.complete();
    }
    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions options) override
    {
        ++opened;
        asked.push_back(std::move(options));
        co_await held();
        co_return next.isEmpty() ? std::nullopt : std::optional<QString>(next.first());
    }
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions options) override
    {
        ++opened;
        asked.push_back(std::move(options));
        co_await held();
        co_return next;
    }
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions) override
    {
        co_return std::nullopt;
    }

private:
    QCoro::Task<> held()
    {
        if (holding) {
            ++waiting;
            const Completion<> released = _released;
            co_await released;
        }
    }

    Completion<> _released;
};

// The editor column of a notes library on a temporary storage root, behind the service stub and
// the real client stack signed in as the session says (ServiceSession: a request without that
// learner's token is refused): a window with its overlay host, the page state over a page widget,
// and the platform fakes.
struct NotesColumnFixture {
    TemporaryStorage storage;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(storage.path(QStringLiteral("db/vellumix.sqlite")));
    ServiceStub stub;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::unique_ptr<ServiceSession> service;
    std::shared_ptr<FakeTextToSpeech> speech = std::make_shared<FakeTextToSpeech>();
    std::shared_ptr<RecordingShareSheet> shareSheet = std::make_shared<RecordingShareSheet>();
    std::shared_ptr<PickingFileSelector> files = std::make_shared<PickingFileSelector>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<RecordingNavigator> navigator = std::make_unique<RecordingNavigator>();
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    QWidget* page = nullptr;
    std::unique_ptr<NotesLibraryPageState> state;
    NotesEditorColumn* column = nullptr;

    // `overrides`: further providers of the test's own (ones the fixture does not override).
    explicit NotesColumnFixture(std::optional<SessionSnapshot> session = signedInSession(), bool compact = false,
        QSize size = QSize(1280, 800), std::vector<ProviderOverride> overrides = {});
    ~NotesColumnFixture();

    void reply(const std::string& method, const std::string& path, const Json& data);
    qint64 addNote(const QString& noteId, const QString& title = QStringLiteral("Note"));
    void writeNote(const QString& noteId, const QString& text) const;
    QString readNote(const QString& noteId) const;
    QString notesFolder() const;
    // Opens a note as the library does, and waits for the editor to load it.
    void open(const QString& noteId, std::optional<qint64> articleId, const QString& title = QStringLiteral("Note"));
    // Writes `bytes` to a file in the temporary folder and returns its path.
    QString tempFile(const QString& name, const QByteArray& bytes) const;
    // The text of the snack bar on screen ("" when none).
    QString snackText() const;
    QWidget* topDialog() const;
};

} // namespace kestrine::test
