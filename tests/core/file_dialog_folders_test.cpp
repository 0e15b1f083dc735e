// Where the file dialogs open: the folder the same action last ended in, else the documents
// folder, never the program's working directory.
#include "core/platform/platform_providers.h"
#include "core/session/file_dialog_providers.h"
#include "core/storage/storage_providers.h"
#include "platform/platform_services.h"
#include "support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

#include <deque>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The platform's dialogs as a test drives them: each records what it was asked with and answers
// the next queued paths (an empty list: the learner cancelled).
class AnsweringFileSelector final : public platform::FileSelector {
public:
    // Requests stand in call order, so asked.back() is the dialog opened last.
    std::vector<platform::FileDialogOptions> asked;
    // Used first in, first out, one entry per dialog; once it runs dry, further dialogs count as
    // cancelled.
    std::deque<QStringList> answers;

    QCoro::Task<std::optional<QString>> openFile(platform::FileDialogOptions options) override
    {
        // Only the first queued path counts here, and an empty list becomes nullopt, the cancelled
        // result of the single-path dialogs.
        const QStringList paths = take(std::move(options));
        co_return paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
    }
    QCoro::Task<QStringList> openFiles(platform::FileDialogOptions options) override
    {
        // Here a cancel is the empty list itself, as there is no optional around the result.
        co_return take(std::move(options));
    }
    QCoro::Task<std::optional<QString>> pickFolder(platform::FileDialogOptions options) override
    {
        const QStringList paths = take(std::move(options));
        co_return paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
    }
    QCoro::Task<std::optional<QString>> saveFileLocation(platform::FileDialogOptions options) override
    {
        const QStringList paths = take(std::move(options));
        co_return paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
    }

private:
    // Records the options before looking for an answer, so a cancelled dialog is noted too.
    QStringList take(platform::FileDialogOptions options)
    {
        asked.push_back(std::move(options));
        if (answers.empty()) {
            return {};
        }
        // Copied out first, since pop_front destroys the front element.
        QStringList next = answers.front();
        answers.pop_front();
        return next;
    }
};

// One run of the program over a storage: its container with the platform's dialogs above.
struct DialogRun {
    // Only the storage and the platform services are overridden; fileSelectorProvider keeps its
    // own implementation, which is what the tests exercise.
    explicit DialogRun(const TemporaryStorage& storage)
    {
        platform::PlatformServices services;
        // The services share ownership of the same object, so a test can still queue answers and
        // read requests through dialogs.
        services.fileSelector = dialogs;
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride> { storage.override(), platformServicesProvider.overrideWithValue(services) });
    }
    // Goes through the container, not straight to dialogs: the folder has to be filled in on the
    // way from here to the recorded options.
    std::shared_ptr<platform::FileSelector> selector() const { return container->read(fileSelectorProvider); }

    // Its initializer runs before the constructor body, which hands it to the services.
    std::shared_ptr<AnsweringFileSelector> dialogs = std::make_shared<AnsweringFileSelector>();
    std::unique_ptr<ProviderContainer> container;
};

TEST(FileDialogFolders, EveryKindOfDialogOpensInTheDocumentsFolderAtFirst)
{
    TemporaryStorage storage;
    DialogRun run(storage);
    ASSERT_NE(run.selector(), nullptr);
    // With no answers queued all four dialogs are cancelled, so none can leave a folder behind for
    // the next.
    await(run.selector()->openFile({}));
    await(run.selector()->openFiles({}));
    await(run.selector()->pickFolder({}));
    await(run.selector()->saveFileLocation({}));
    // Without this count the loop below would pass on an empty list.
    ASSERT_EQ(run.dialogs->asked.size(), 4u);
    for (const platform::FileDialogOptions& options : run.dialogs->asked) {
        EXPECT_EQ(options.initialDirectory.toStdString(), storage.documents().toStdString());
    }
}

TEST(FileDialogFolders, EachPurposeOpensWhereItsLastDialogEndedInThisRunAndTheNext)
{
    TemporaryStorage storage;
    const QString books = storage.path(QStringLiteral("picked/books"));
    const QString backups = storage.path(QStringLiteral("picked/backups"));
    const QString gone = storage.path(QStringLiteral("picked/gone"));
    // The folders have to exist, because a remembered folder that is missing gives way to the
    // documents folder.
    for (const QString& folder : { books, backups, gone }) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // Runs one dialog and returns the folder it opened in. The answer is always queued, even when
    // empty, so each call adds one entry and its dialog takes one.
    const auto ask = [](const DialogRun& run, QString purpose, int kind, QStringList answer = {}) {
        run.dialogs->answers.push_back(std::move(answer));
        platform::FileDialogOptions options;
        options.purpose = std::move(purpose);
        switch (kind) {
        case 0:
            await(run.selector()->openFile(std::move(options)));
            break;
        case 1:
            await(run.selector()->openFiles(std::move(options)));
            break;
        case 2:
            await(run.selector()->pickFolder(std::move(options)));
            break;
        default:
            await(run.selector()->saveFileLocation(std::move(options)));
        }
        // This is the folder from before the answer counted; where an answer led shows only in the
        // next call with the same purpose.
        return run.dialogs->asked.back().initialDirectory.toStdString();
    };
    {
        DialogRun run(storage);
        // Opens in documents and ends in books/a.epub, so the next call with this purpose starts
        // in books.
        EXPECT_EQ(ask(run, FileDialogPurpose::kMaterialImport, 0, { books + QStringLiteral("/a.epub") }),
            storage.documents().toStdString());
        // A cancelled dialog changes nothing; another purpose keeps its own folder.
        EXPECT_EQ(ask(run, FileDialogPurpose::kMaterialImport, 0), books.toStdString());
        EXPECT_EQ(ask(run, FileDialogPurpose::kNoteImport, 1), storage.documents().toStdString());
        // A chosen folder is where the next dialog starts, not the folder above it.
        EXPECT_EQ(ask(run, FileDialogPurpose::kBackupFolder, 2, { backups }), storage.documents().toStdString());
        EXPECT_EQ(ask(run, FileDialogPurpose::kBackupFolder, 2), backups.toStdString());
        // The earlier note import was cancelled, so this one still opens in documents; its answer
        // leaves "gone" remembered for the second run.
        EXPECT_EQ(ask(run, FileDialogPurpose::kNoteImport, 1, { gone + QStringLiteral("/n.md") }),
            storage.documents().toStdString());
        EXPECT_EQ(ask(run, FileDialogPurpose::kAvatar, 3, { books + QStringLiteral("/face.png") }),
            storage.documents().toStdString());
        // Without a purpose nothing is remembered.
        EXPECT_EQ(ask(run, QString(), 0, { backups + QStringLiteral("/x.zip") }), storage.documents().toStdString());
        EXPECT_EQ(ask(run, QString(), 0), storage.documents().toStdString());
    }
    // Removed between the runs, so the folder was valid when it was remembered and is missing when
    // it is next wanted.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    // A new container and new dialogs: only the storage links this run to the first.
    DialogRun next(storage);
    EXPECT_EQ(ask(next, FileDialogPurpose::kMaterialImport, 0), books.toStdString());
    EXPECT_EQ(ask(next, FileDialogPurpose::kBackupFolder, 2), backups.toStdString());
    // Remembered from a save dialog and used by an open dialog: the purpose decides, not the kind
    // of dialog.
    EXPECT_EQ(ask(next, FileDialogPurpose::kAvatar, 0), books.toStdString());
    // A remembered folder that is gone opens the documents folder again.
    EXPECT_EQ(ask(next, FileDialogPurpose::kNoteImport, 1), storage.documents().toStdString());
    // A folder the caller names is kept.
    platform::FileDialogOptions named;
    named.purpose = FileDialogPurpose::kMaterialImport;
    // Differs from books, the folder remembered for this purpose, so the check can tell which of
    // the two won.
    named.initialDirectory = backups;
    await(next.selector()->openFile(named));
    EXPECT_EQ(next.dialogs->asked.back().initialDirectory.toStdString(), backups.toStdString());
}

} // namespace
