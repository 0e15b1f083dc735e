#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/account_guard.h"
#include "core/session/learner_watcher.h"
#include "features/community/domain/discuss_note.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// What the published-note page knows of its note and the actions on it: the load, the collection
// items loaded from the service (on demand and ahead of time, only when the content may be seen),
// the purchase, and the copy of the items into the learner's library. Lives as long as the page;
// results that arrive after it are dropped.
//
// The page shows the note as the service shows it to one learner (bought or not, written by them or
// not): the learner who held the session when it was loaded, whose guard the page keeps. Every
// request of the page and of its actions goes out for that learner only; when another learner
// takes the session the page loads again for them, and what was shown or asked for the one before
// is dropped (an action still running for them ends refused, saying so).
class NoteDetailState final : public QObject {
    Q_OBJECT
public:
    enum class Load { Loading, Failed, Loaded };

    // One collection item's text: loading, loaded (possibly empty) or failed ("无法加载内容").
    struct ItemContent {
        QString content;
        bool loading = false;
    };

    NoteDetailState(PageContext context, qint64 noteId, QObject* parent = nullptr);
    ~NoteDetailState() override;
    Q_DISABLE_COPY_MOVE(NoteDetailState)

    static const QString kItemFailed;

    qint64 noteId() const { return _noteId; }
    ProviderContainer* container() const { return _context.container; }
    const PageContext& context() const { return _context; }
    Load load() const { return _load; }
    const QString& loadError() const { return _loadError; }
    const DiscussNote& note() const { return _note; }

    // The learner the page shows the note to: their user id, -1 without a signed-in user.
    qint64 currentUserId() const { return _account.ownerId(); }
    const AccountGuard& account() const { return _account; }
    bool isAuthor() const { return _note.userId == currentUserId(); }
    bool canViewContent() const;
    // A settled status of a paying plan; loading or failed counts as no member.
    bool isMember() const;

    const std::optional<QString>& expandedItemId() const { return _expandedItemId; }
    std::optional<ItemContent> itemContent(const QString& libraryDocId) const;
    bool purchasing() const { return _purchasing; }
    bool addingToLibrary() const { return _adding; }
    bool addedToLibrary() const { return _added; }

    // Loads the note again (the page shows its loading state meanwhile); the comments follow
    // through `reloaded`.
    void reload();
    // Opens or closes one item; loads it when it has never been asked for. Nothing for a note
    // whose content may not be seen.
    void toggleItem(const QString& libraryDocId);
    void purchase();
    void addToLibrary();

Q_SIGNALS:
    void noteChanged();
    void itemsChanged();
    void actionsChanged();
    void membershipChanged();
    // A load of the note started (the comments load again with it).
    void reloaded();

private:
    QCoro::Task<> loadNote(int generation);
    QCoro::Task<> fetchItem(QString libraryDocId);
    QCoro::Task<> preloadItems(std::vector<NotePackageItem> items);
    QCoro::Task<> runPurchase();
    QCoro::Task<> runAddToLibrary();
    // After each change while a note shows: preload what may be seen, and keep the only item of a
    // single note without text of its own open.
    void afterChange();
    // Another learner holds the session (`learner`, as the watcher told): load the page again for
    // them.
    void learnerChanged(const AccountGuard& learner);
    // Listens to the membership of the learner the watcher told of last.
    void listenToMembership();
    void showSnackBar(const QString& text);

    PageContext _context;
    AccountGuard _account;
    qint64 _noteId = 0;
    Load _load = Load::Loading;
    QString _loadError;
    DiscussNote _note;
    int _generation = 0;
    std::optional<QString> _expandedItemId;
    QHash<QString, ItemContent> _items;
    bool _purchasing = false;
    bool _adding = false;
    bool _added = false;
    // Counts the add-to-library runs, so that only the latest one clears its "已添加".
    int _addRun = 0;
    // A purchase waiting for the reload that shows whether it went through.
    bool _confirmPurchase = false;
    ProviderSubscription _memberSubscription;
    LearnerWatcher _learner;
};

} // namespace kestrine
