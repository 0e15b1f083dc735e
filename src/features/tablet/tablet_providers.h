#pragma once

#include "core/navigation/navigator.h"
#include "core/providers/providers.h"
#include "core/session/learner_key.h"
#include "features/tablet/data/asset_store.h"
#include "features/tablet/data/ocr_gateway.h"
#include "features/tablet/data/photo_gateway.h"
#include "features/tablet/data/tablet_repository.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

// The asset files of a learner (-1 without a user, who has none).
std::shared_ptr<AssetStore> buildAssetStore(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<AssetStore>> assetStoreProvider(buildAssetStore);

// The tablet repository of a learner (-1 without a user): their ink notes, source pages, capture
// drafts and reader layout; rebuilt on every change of database, asset store or study repository.
std::shared_ptr<TabletRepository> buildTabletRepository(Ref& ref, const LearnerKey& learner);
inline const ProviderFamily<LearnerKey, std::shared_ptr<TabletRepository>> tabletRepositoryProvider(
    buildTabletRepository);

// The bytes of one asset of the learner's documents.
QCoro::Task<QByteArray> loadAssetBytes(Ref& ref, const LearnersOwn<QString>& key);
inline const FutureProviderFamily<LearnersOwn<QString>, QByteArray> assetBytesProvider(
    loadAssetBytes, Lifetime::AutoDispose);

// The live ink notes of a document of the learner's.
void watchInkNotes(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<InkNote>> sink);
inline const StreamProviderFamily<LearnersOwn<QString>, std::vector<InkNote>> inkNotesProvider(
    watchInkNotes, Lifetime::AutoDispose);

// The source pages of a document of the learner's, by page number.
void watchSourcePages(Ref& ref, const LearnersOwn<QString>& documentId, StreamSink<std::vector<SourcePage>> sink);
inline const StreamProviderFamily<LearnersOwn<QString>, std::vector<SourcePage>> sourcePagesProvider(
    watchSourcePages, Lifetime::AutoDispose);

// Page pictures for the capture page, through the platform's image picker.
std::shared_ptr<PhotoGateway> buildPhotoGateway(Ref& ref);
inline const Provider<std::shared_ptr<PhotoGateway>> photoGatewayProvider(buildPhotoGateway);

// The transcription gateway; never configured.
std::shared_ptr<OcrGateway> buildOcrGateway(Ref& ref);
inline const Provider<std::shared_ptr<OcrGateway>> ocrGatewayProvider(buildOcrGateway);

// The ink and capture pages that other screens push without a location (Navigator::pushView).
// The handwriting editor for a quoted passage, a new note or `existing` edited; answers true after a
// save.
PageViewBuilder inkEditorPage(
    QString documentId, QString quote, qint64 startOffset, std::optional<InkNote> existing = std::nullopt);
// A document's ink notes; answers with the document offset to move to, if any (qint64).
PageViewBuilder inkNotesPage(QString documentId);
// The source pages of a document; answers with the document offset to move to, if any (qint64).
PageViewBuilder sourceViewPage(QString documentId, std::optional<QString> quote, std::optional<qint64> offset);

} // namespace kestrine
