#pragma once

#include "core/session/account_guard.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kestrine {

class ProviderContainer;

// What the notes library asks of the folders that stand above it: the sync of the library
// (features/sync), which works through the notes' stores, and the capture files of a quick-capture
// note (features/quickcapture), which writes notes. The notes call them here; the app puts in the
// functions of the same names there when its library loads (app/feature_links.cpp), so every
// container of the run has them, a test's too. Each does what its namesake there does, and its
// result (the sync's flush and pull report theirs) is what the notes need of it.
struct NoteHooks {
    std::function<QCoro::Task<>(ProviderContainer&, qint64 folderId, QString op, AccountGuard madeBy)>
        enqueueFolderChange;
    std::function<QCoro::Task<>(ProviderContainer&, qint64 articleId, QString op, AccountGuard madeBy)>
        enqueueArticleChange;
    std::function<QCoro::Task<>(ProviderContainer&, std::optional<qint64> folderId, AccountGuard madeBy)>
        ensureAncestorFoldersBound;
    std::function<QCoro::Task<>(ProviderContainer&, QString syncId, QString text)> writeArticleContent;
    std::function<QCoro::Task<bool>(ProviderContainer&, QString syncId, QString text)> replaceArticleContentIfPresent;
    std::function<QCoro::Task<>(ProviderContainer&)> flushPendingSyncs;
    std::function<QCoro::Task<bool>(ProviderContainer&, QString noteId, std::optional<qint64> signedIn)>
        queueSignedOutNoteDelete;
    std::function<QCoro::Task<>(ProviderContainer&)> syncRemoteToLocal;
    std::function<QCoro::Task<>(ProviderContainer&, QString noteId)> purgeShootNote;
};

// The one set of the library, filled in once as it loads.
NoteHooks& noteHooks();

} // namespace kestrine
