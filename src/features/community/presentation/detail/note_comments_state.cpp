/*
 * Keeps the comments of one note and runs the requests on them as coroutines. A load fills _page
 * and reports through postsChanged; a sent or deleted comment ends in a new load, while a like or
 * a report leaves the list alone. The actions check their guards first, then start a coroutine
 * that marks itself busy before it waits. The object can be destroyed during a wait, so each
 * coroutine holds a QPointer to it and touches members afterwards only while that is set. Each
 * takes its service from _account before waiting, so a change of learner does not redirect a
 * request under way.
 */
#include "features/community/presentation/detail/note_comments_state.h"

#include "core/errors/error_text.h"
#include "core/text/text_util.h"
#include "features/community/community_providers.h"
#include "features/community/data/community_service.h"
#include "features/community/presentation/detail/comment_report_dialog.h"
#include "shared/widgets/confirm_delete.h"
#include "shared/widgets/overlay_host.h"

#include <QPointer>

namespace kestrine {

namespace {

const QString kCommentsPosted = QStringLiteral("发布成功");
const QString kCommentsPostFailed = QStringLiteral("发布失败：");
const QString kCommentsDeleteQuestion = QStringLiteral("确定要删除该评论吗？");
const QString kCommentsDeleted = QStringLiteral("已删除");
const QString kCommentsDeleteFailed = QStringLiteral("删除失败：");
const QString kCommentsReported = QStringLiteral("举报已提交");
const QString kCommentsReportFailed = QStringLiteral("举报失败：");

} // namespace

const QString NoteCommentsState::kLatest = QStringLiteral("latest");
const QString NoteCommentsState::kHot = QStringLiteral("hot");

NoteCommentsState::NoteCommentsState(PageContext context, qint64 noteId, AccountGuard account, QObject* parent)
    : QObject(parent)
    , _context(context)
    , _account(std::move(account))
    , _noteId(noteId)
{
}

void NoteCommentsState::reloadFor(const AccountGuard& account)
{
    // Asks the old guard, so this must come before _account is replaced. While that guard still
    // holds, the draft and the target survive the reload.
    if (!_account.holds()) {
        // The comment being written, and the one it answers, were the learner's before.
        _draft.clear();
        _target.reset();
    }
    _account = account;
    reload();
}

void NoteCommentsState::reload()
{
    // Numbers the requests so that an older one can tell it was overtaken: after two quick reloads
    // from 0, the first carries 1 while _generation is 2, and its result is dropped.
    const int generation = ++_generation;
    _load = Load::Loading;
    _loadError.clear();
    emit postsChanged();
    loadPosts(generation);
}

QCoro::Task<> NoteCommentsState::loadPosts(int generation)
{
    QPointer<NoteCommentsState> self = this;
    if (!_context.container) {
        co_return;
    }
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(_account);
    std::optional<NotePage<DiscussPost>> page;
    QString failure;
    try {
        QCoro::Task<NotePage<DiscussPost>> loading = service->getPosts(_noteId, _sort);
        page = co_await std::move(loading);
    } catch (...) {
        // The exception can be read only inside the handler, so its text is taken here and used
        // after the checks below.
        failure = errorText(std::current_exception());
    }
    // Only the latest request is shown.
    if (!self || generation != _generation) {
        co_return;
    }
    // No page means the request threw. A failure leaves the previous _page in place, so readers
    // must look at load() before they use page().
    if (page) {
        _page = std::move(*page);
        _load = Load::Loaded;
    } else {
        _load = Load::Failed;
        _loadError = failure;
    }
    emit postsChanged();
}

void NoteCommentsState::setSort(const QString& sort)
{
    // Choosing the current order again sends no request. Otherwise _sort must change before
    // reload(), which passes it to the service.
    if (sort == _sort) {
        return;
    }
    _sort = sort;
    reload();
}

void NoteCommentsState::startReply(const DiscussPost& post)
{
    // Replaces an earlier target, so there is one at most. The missing quote is what marks a plain
    // answer.
    _target = ReplyTarget { post.id, post.userName, std::nullopt };
    emit replyTargetChanged();
    emit focusRequested();
}

void NoteCommentsState::startQuote(const DiscussPost& post)
{
    _target = ReplyTarget { post.id, post.userName, post.content };
    emit replyTargetChanged();
    emit focusRequested();
}

void NoteCommentsState::clearReply()
{
    _target.reset();
    emit replyTargetChanged();
}

void NoteCommentsState::submit(const QString& text)
{
    // Text that trims to nothing is not sent, and a second call is ignored while the first is
    // still out.
    const QString content = text::trim(text);
    if (content.isEmpty() || _submitting || !_context.container) {
        return;
    }
    runSubmit(content);
}

QCoro::Task<> NoteCommentsState::runSubmit(QString text)
{
    QPointer<NoteCommentsState> self = this;
    _submitting = true;
    emit busyChanged();
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(_account);
    std::optional<qint64> parentId;
    std::optional<QString> quote;
    std::optional<QString> userName;
    // Read before the wait, so that changing the target meanwhile does not alter what is sent.
    // Without a target all three stay unset and the comment goes to the note itself.
    if (_target) {
        parentId = _target->postId;
        quote = _target->quote;
        userName = _target->userName;
    }
    QString failure;
    bool sent = false;
    try {
        QCoro::Task<DiscussPost> sending = service->createPost(text, _noteId, parentId, quote, userName);
        co_await std::move(sending);
        sent = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    _submitting = false;
    emit busyChanged();
    // A failure keeps the draft and the target, so that the same text can be sent again.
    if (!sent) {
        showSnackBar(kCommentsPostFailed + failure);
        co_return;
    }
    showSnackBar(kCommentsPosted);
    // Cleared before the signals, so that listeners that read draft() or replyTarget() find them
    // already empty.
    _draft.clear();
    _target.reset();
    emit replyTargetChanged();
    emit submitted();
    reload();
}

void NoteCommentsState::like(qint64 postId)
{
    // Like, delete and report share one busy set: a comment has one of them running at a time,
    // while other comments stay free.
    if (isBusy(postId) || !_context.container) {
        return;
    }
    runLike(postId);
}

QCoro::Task<> NoteCommentsState::runLike(qint64 postId)
{
    QPointer<NoteCommentsState> self = this;
    setBusy(postId, true);
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(_account);
    try {
        QCoro::Task<bool> liking = service->likePost(postId);
        co_await std::move(liking);
    } catch (...) {
        // A like that fails shows nothing; the card keeps what it was built with.
    }
    if (self) {
        setBusy(postId, false);
    }
}

void NoteCommentsState::confirmDelete(qint64 postId)
{
    if (isBusy(postId) || !_context.container || !_context.overlays) {
        return;
    }
    runDelete(postId);
}

QCoro::Task<> NoteCommentsState::runDelete(qint64 postId)
{
    QPointer<NoteCommentsState> self = this;
    // For the learner on whose comments the delete was asked, whoever confirms it.
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(_account);
    // Busy from before the question is shown, so that the same comment cannot open a second one.
    // Each later exit with the object alive has to release it.
    setBusy(postId, true);
    QCoro::Task<bool> asking = kestrine::confirmDelete(*_context.overlays, kCommentsDeleteQuestion);
    const bool confirmed = co_await std::move(asking);
    // If the object went while the question was open, nothing is deleted, even after a yes.
    if (!self) {
        co_return;
    }
    if (!confirmed) {
        setBusy(postId, false);
        co_return;
    }
    QString failure;
    bool deleted = false;
    try {
        QCoro::Task<> deleting = service->deletePost(postId);
        co_await std::move(deleting);
        deleted = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    setBusy(postId, false);
    if (!deleted) {
        showSnackBar(kCommentsDeleteFailed + failure);
        co_return;
    }
    showSnackBar(kCommentsDeleted);
    reload();
}

void NoteCommentsState::report(qint64 postId)
{
    if (isBusy(postId) || !_context.container || !_context.overlays) {
        return;
    }
    runReport(postId);
}

QCoro::Task<> NoteCommentsState::runReport(qint64 postId)
{
    QPointer<NoteCommentsState> self = this;
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(_account);
    setBusy(postId, true);
    QCoro::Task<std::optional<QString>> asking = showCommentReportDialog(*_context.overlays);
    const std::optional<QString> reason = co_await std::move(asking);
    if (!self) {
        co_return;
    }
    // No reason means the dialog gave none: the comment is released and nothing is sent.
    if (!reason) {
        setBusy(postId, false);
        co_return;
    }
    QString failure;
    bool reported = false;
    try {
        QCoro::Task<> sending = service->reportPost(postId, *reason);
        co_await std::move(sending);
        reported = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    setBusy(postId, false);
    // The error text joins only the failure message, since + binds tighter than the conditional.
    // Unlike a delete, a report needs no reload.
    showSnackBar(reported ? kCommentsReported : kCommentsReportFailed + failure);
}

void NoteCommentsState::setBusy(qint64 postId, bool busy)
{
    if (busy) {
        _busy.insert(postId);
    } else {
        _busy.remove(postId);
    }
    // The signal carries no id, and runSubmit emits it too, so listeners have to ask isBusy() or
    // submitting() for what concerns them.
    emit busyChanged();
}

void NoteCommentsState::showSnackBar(const QString& text)
{
    if (_context.overlays) {
        _context.overlays->showSnackBar(text);
    }
}

} // namespace kestrine
