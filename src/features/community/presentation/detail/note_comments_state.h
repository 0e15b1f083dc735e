#pragma once

#include "core/navigation/page_context.h"
#include "core/session/account_guard.h"
#include "features/community/domain/discuss_post.h"
#include "features/community/domain/note_page.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// The comments of the published-note page: the first page in the chosen order, the answer or
// quote being written, and the actions on comments. Every action is busy while it runs, so a
// second press sends nothing twice. Lives as long as the page; late results are dropped.
//
// The comments are loaded for the learner who holds the session at each load (the page loads them
// again when another learner takes it), and an action goes out for the learner whose comments it
// was begun on: asked after another learner took the session (a delete or a report confirmed
// then), it is not sent, and the page says why.
class NoteCommentsState final : public QObject {
    Q_OBJECT
public:
    enum class Load { Loading, Failed, Loaded };

    // The comment being answered or quoted.
    struct ReplyTarget {
        qint64 postId = 0;
        QString userName;
        // Present only while quoting.
        std::optional<QString> quote;
    };

    // `account`: the learner the comments are asked for (the note page's).
    NoteCommentsState(PageContext context, qint64 noteId, AccountGuard account, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(NoteCommentsState)

    static const QString kLatest;
    static const QString kHot;

    const QString& sort() const { return _sort; }
    Load load() const { return _load; }
    const QString& loadError() const { return _loadError; }
    const NotePage<DiscussPost>& page() const { return _page; }

    const std::optional<ReplyTarget>& replyTarget() const { return _target; }
    // The text being written, kept here so that it outlives the input (the page builds its body
    // anew after each load and on each change of layout).
    const QString& draft() const { return _draft; }
    void setDraft(const QString& text) { _draft = text; }
    bool submitting() const { return _submitting; }
    // A delete, report or like of this comment runs.
    bool isBusy(qint64 postId) const { return _busy.contains(postId); }

    // Asks for the first page again with the current sort.
    void reload();
    // The same, for `account` (the note page's learner, which the page's watcher told); the comment
    // being written goes when the learner it was written by has gone.
    void reloadFor(const AccountGuard& account);
    void setSort(const QString& sort);
    void startReply(const DiscussPost& post);
    void startQuote(const DiscussPost& post);
    void clearReply();
    // Sends the trimmed text as a comment on the note, or an answer or quote of the target.
    void submit(const QString& text);
    void like(qint64 postId);
    // Asks for confirmation, then deletes.
    void confirmDelete(qint64 postId);
    // Asks for a reason, then reports.
    void report(qint64 postId);

Q_SIGNALS:
    void postsChanged();
    void replyTargetChanged();
    void busyChanged();
    // A comment went out: the input empties.
    void submitted();
    // The input should take the keyboard focus.
    void focusRequested();

private:
    QCoro::Task<> loadPosts(int generation);
    QCoro::Task<> runSubmit(QString text);
    QCoro::Task<> runLike(qint64 postId);
    QCoro::Task<> runDelete(qint64 postId);
    QCoro::Task<> runReport(qint64 postId);
    void setBusy(qint64 postId, bool busy);
    void showSnackBar(const QString& text);

    PageContext _context;
    // The learner the comments shown were loaded for.
    AccountGuard _account;
    qint64 _noteId = 0;
    QString _sort = kLatest;
    Load _load = Load::Loading;
    QString _loadError;
    NotePage<DiscussPost> _page;
    int _generation = 0;
    std::optional<ReplyTarget> _target;
    QString _draft;
    bool _submitting = false;
    QSet<qint64> _busy;
};

} // namespace kestrine
