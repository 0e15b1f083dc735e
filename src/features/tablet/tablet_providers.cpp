#include "features/tablet/tablet_providers.h"

#include "core/async/async_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/watch_stream.h"
#include "core/platform/platform_providers.h"
#include "core/session/account_guard.h"
#include "core/storage/storage_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/presentation/ink_editor.h"
#include "features/tablet/presentation/ink_notes_page.h"
#include "features/tablet/presentation/source_page.h"

namespace kestrine {

std::shared_ptr<AssetStore> buildAssetStore(Ref& ref)
{
    return std::make_shared<FileAssetStore>(ref.watch(learnerGuardProvider).ownerId(), ref.watch(appPathsProvider));
}

std::shared_ptr<TabletRepository> buildTabletRepository(Ref& ref)
{
    auto database = ref.watch(appDatabaseProvider);
    const qint64 owner = ref.watch(learnerGuardProvider).ownerId();
    auto assets = ref.watch(assetStoreProvider);
    auto study = studyRepositoryFor(ref, ref.watch(learnerGuardProvider));
    return std::make_shared<TabletRepository>(
        std::move(database), owner, std::move(assets), std::move(study), ref.read(clockProvider));
}

QCoro::Task<QByteArray> loadAssetBytes(Ref& ref, const QString& key)
{
    // Taken before the first wait: the builder's references do not outlive it.
    std::shared_ptr<TabletRepository> repository = ref.watch(tabletRepositoryProvider);
    auto reading = repository->readAsset(key);
    co_return co_await std::move(reading);
}

void watchInkNotes(Ref& ref, const QString& documentId, StreamSink<std::vector<InkNote>> sink)
{
    auto repository = ref.watch(tabletRepositoryProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->notes(documentId, std::move(onData), std::move(onError));
    });
}

void watchSourcePages(Ref& ref, const QString& documentId, StreamSink<std::vector<SourcePage>> sink)
{
    auto repository = ref.watch(tabletRepositoryProvider);
    watchInto(ref, std::move(sink), [&](auto onData, auto onError) {
        return repository->pages(documentId, std::move(onData), std::move(onError));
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
    return [documentId, quote, offset](const PageContext& context) -> QWidget* {
        return new SourceViewPage(context, documentId, quote, offset);
    };
}

} // namespace kestrine
