#pragma once

#include "core/navigation/navigator.h"
#include "core/providers/providers.h"
#include "features/tablet/data/tablet_repository.h"

#include <QString>

#include <memory>
#include <optional>

namespace kestrine {

// The tablet repository of the session's owner (-1 without a user); rebuilt on every change of
// session or database.
std::shared_ptr<TabletRepository> buildTabletRepository(Ref& ref);
inline const Provider<std::shared_ptr<TabletRepository>> tabletRepositoryProvider(buildTabletRepository);

// The ink and capture pages that other screens push without a location (Navigator::pushView).
// The handwriting editor for a quoted passage; its answer is not used.
PageViewBuilder inkEditorPage(QString documentId, QString quote, qint64 startOffset);
// A document's ink notes; answers with the document offset to move to, if any (qint64).
PageViewBuilder inkNotesPage(QString documentId);
// The source pages of a document; answers with the document offset to move to, if any (qint64).
PageViewBuilder sourceViewPage(QString documentId, std::optional<QString> quote, std::optional<qint64> offset);

} // namespace kestrine
