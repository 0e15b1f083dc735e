/*
 * Wires the ink and capture features together: builder functions that providers run to make
 * stores, gateways and live streams, and functions that wrap a page's arguments for the navigator.
 * The learner key runs through the chain: a stream or asset read asks for that learner's
 * repository, which in turn is built on the same learner's asset store and study repository. What
 * a builder watches becomes its dependency, so a replaced repository reaches the streams and reads
 * above it too.
 */
#include "features/tablet/tablet_providers.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "core/storage/storage_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_notes_page.h"
#include "features/tablet/presentation/source_page.h"

namespace kestrine {

std::shared_ptr<AssetStore> buildAssetStore(Ref& ref, const LearnerKey& learner)
{
    return std::make_shared<FileAssetStore>(learner.learner().ownerId(), ref.watch(appPathsProvider));
}

// The owner id, asset store and study repository all come from the one key, so a repository never
// mixes two learners. The clock is read rather than watched and so is no reason to rebuild.
std::shared_ptr<TabletRepository> buildTabletRepository(Ref& ref, const LearnerKey& learner)
{
    auto database = ref.watch(appDatabaseProvider);
    auto assets = ref.watch(assetStoreProvider(learner));
    auto study = ref.watch(studyRepositoryProvider(learner));
    return std::make_shared<TabletRepository>(
        std::move(database), learner.learner().ownerId(), std::move(assets), std::move(study), ref.read(clockProvider));
}

QCoro::Task<QByteArray> loadAssetBytes(Ref& ref, const LearnersOwn<QString>& key)
{
    // Taken before the first wait: the builder's references do not outlive it.
    std::shared_ptr<TabletRepository> repository = ref.watch(tabletRepositoryProvider(key.learner));
    // The local shared pointer lives in the coroutine's frame, so the repository outlasts the read
    // even if its provider is rebuilt meanwhile.
    auto reading = repository->readAsset(key.item);
    co_return co_await std::move(reading);
}

void watchInkNotes(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<InkNote>> sink)
{
    auto repository = ref.watch(tabletRepositoryProvider(documentId.learner));
    // The lambda borrows `repository` and `documentId` by reference, so it has to be run before
    // this function returns; it must not be stored for later.
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->notes(documentId.item, std::move(onData), std::move(onError));
    });
}

void watchSourcePages(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<SourcePage>> sink)
{
    auto repository = ref.watch(tabletRepositoryProvider(documentId.learner));
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->pages(documentId.item, std::move(onData), std::move(onError));
    });
}

std::shared_ptr<PhotoGateway> buildPhotoGateway(Ref& ref)
{
    return std::make_shared<ImagePickerGateway>(ref.watch(imagePickerProvider));
}

std::shared_ptr<OcrGateway> buildOcrGateway(Ref& ref)
{
    // Watched so the gateway follows the client as a real one would; nothing of it is kept.
    ref.watch(learnerDioProvider);
    return std::make_shared<DioOcrGateway>();
}

// The arguments are copied into the returned builder, which can therefore run after the caller's
// own values are gone. Each run makes a new widget with no parent passed, so whoever runs it has
// to take ownership.
PageViewBuilder inkEditorPage(QString documentId, QString quote, qint64 startOffset, std::optional<InkNote> existing)
{
    return [documentId, quote, startOffset, existing](const PageContext& context) -> QWidget* {
        return new InkEditor(context, documentId, quote, startOffset, existing);
    };
}

PageViewBuilder inkNotesPage(QString documentId)
{
    return [documentId](const PageContext& context) -> QWidget* { return new InkNotesPage(context, documentId); };
}

PageViewBuilder sourceViewPage(QString documentId, std::optional<QString> quote, std::optional<qint64> offset)
{
    // An absent quote or offset is handed on as absent; no default such as 0 takes its place,
    // since 0 would be a real position.
    return [documentId, quote, offset](const PageContext& context) -> QWidget* {
        return new SourceViewPage(context, documentId, quote, offset);
    };
}

} // namespace kestrine
