/*
 * Holds what the page of one note knows and carries out its requests: loading the note, fetching
 * its items' texts, purchase and copying into the library. reload() starts each load, and a loaded
 * note that may be viewed leads on to afterChange(), which fetches items ahead. A purchase ends in
 * another reload, whose answer decides what is unlocked. The requests are coroutines, so after a
 * wait the object may be gone, a newer load may be running or another learner may hold the
 * session; a QPointer, _generation and AccountGuard copies are checked for this before members are
 * touched.
 */
#include "features/community/presentation/detail/note_detail_state.h"

#include "core/errors/error_text.h"
#include "core/network/http_exception.h"
#include "core/providers/clock_provider.h"
#include "features/community/community_providers.h"
#include "features/community/data/community_service.h"
#include "features/community/domain/note_detail_rules.h"
#include "features/community/domain/note_import_status.h"
#include "features/member/member_providers.h"
#include "shared/widgets/overlay_host.h"

#include <QPointer>
#include <QTimer>

#include <chrono>

namespace kestrine {

namespace {

const QString kNoteDetailPurchased = QStringLiteral("购买成功，已解锁");
const QString kNoteDetailNotConfirmed = QStringLiteral("支付尚未确认，内容暂未解锁，请稍后再打开本页查看");
// Texts ending in a colon are prefixes to which the reason is appended; those with %1 and further
// marks are filled with arg().
const QString kNoteDetailPurchaseFailed = QStringLiteral("购买失败：");
const QString kNoteDetailLocked = QStringLiteral("请先购买该笔记后再添加到我的笔记库");
const QString kNoteDetailNothingToAdd = QStringLiteral("该笔记没有可添加的文档");
const QString kNoteDetailAdded = QStringLiteral("已添加 %1 篇到我的笔记库");
const QString kNoteDetailPartlyAdded = QStringLiteral("已添加 %1 篇，%2 篇添加失败：%3");
const QString kNoteDetailNoneAdded = QStringLiteral("添加失败：%1 篇文档均未能添加");
const QString kNoteDetailAddRefused = QStringLiteral("添加失败：");
const QString kNoteDetailAddStopped = QStringLiteral("已添加 %1 篇，其余未添加：%2");

constexpr std::chrono::milliseconds kNoteDetailAddedFor { 2000 };

// The text of a public document's reply; none when "content" holds something else than text.
std::optional<QString> noteDetailDocumentText(const Json& document)
{
    const Json* content = json::find(document, "content");
    // Missing or null content counts as a document without text and gives an empty string. A
    // number such as 42 gives none instead, and fetchItem() then shows kItemFailed.
    if (!content || content->is_null()) {
        return QString();
    }
    if (!content->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(content->get<std::string>());
}

} // namespace

// Stored as an item's content in place of its text, so a failed item is an ordinary entry with
// loading switched off.
const QString NoteDetailState::kItemFailed = QStringLiteral("无法加载内容");

// Sets up the watching only; the note is not requested until reload() is called.
NoteDetailState::NoteDetailState(PageContext context, qint64 noteId, QObject* parent)
    : QObject(parent)
    , _context(context)
    , _noteId(noteId)
{
    if (_context.container) {
        // The page loads again for another learner, once the change has settled.
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(_learner.key().guard()); });
        _account = _learner.key().guard();
        listenToMembership();
    }
}

// Membership is looked up per learner key, so this has to run again whenever the learner changes;
// the new subscription takes the place of the old one in _memberSubscription.
void NoteDetailState::listenToMembership()
{
    _memberSubscription = _context.container->listen(
        memberStatusProvider(_learner.key()), [this](const auto&, const auto&) { emit membershipChanged(); });
}

NoteDetailState::~NoteDetailState() = default;

void NoteDetailState::learnerChanged(const AccountGuard& learner)
{
    // Asked of the old guard before it is overwritten. If it still holds, the loaded note and
    // items remain valid and only the membership is listened to afresh.
    const bool stillHolds = _account.holds();
    _account = learner;
    listenToMembership();
    emit membershipChanged();
    if (stillHolds) {
        return;
    }
    // The items were asked for, and the note's rights decided, for the learner before.
    _items.clear();
    _expandedItemId.reset();
    _added = false;
    emit itemsChanged();
    emit actionsChanged();
    reload();
}

// Also false while a reload is under way or after it failed, even though _note still holds the
// earlier note then.
bool NoteDetailState::canViewContent() const
{
    return _load == Load::Loaded && canViewNoteContent(_note, currentUserId());
}

bool NoteDetailState::isMember() const
{
    return _context.container && countsAsMember(_context.container->read(memberStatusProvider(_learner.key())));
}

// None means the item was never requested or has been dropped; an entry still being fetched is
// returned with empty text and its loading flag set.
std::optional<NoteDetailState::ItemContent> NoteDetailState::itemContent(const QString& libraryDocId) const
{
    if (auto it = _items.constFind(libraryDocId); it != _items.cend()) {
        return *it;
    }
    return std::nullopt;
}

void NoteDetailState::reload()
{
    // Makes answers of earlier loads void. With two quick calls numbered 1 and 2, the answer to 1
    // finds _generation at 2 and changes nothing, whichever arrives first.
    const int generation = ++_generation;
    _load = Load::Loading;
    _loadError.clear();
    emit noteChanged();
    emit reloaded();
    loadNote(generation);
}

QCoro::Task<> NoteDetailState::loadNote(int generation)
{
    QPointer<NoteDetailState> self = this;
    if (!_context.container) {
        co_return;
    }
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(_account);
    std::optional<DiscussNote> note;
    QString failure;
    try {
        QCoro::Task<DiscussNote> loading = service->noteDetail(_noteId);
        note = co_await std::move(loading);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // self must be tested first, since _generation is a member and may not be read once the object
    // is gone. Failures pass through here too, so an outdated error is not shown.
    if (!self || generation != _generation) {
        co_return;
    }
    // Used up by the first answer that counts, success or failure, so a later reload does not
    // announce the purchase again. An outdated answer has already returned above and leaves the
    // flag for the newer load.
    const bool confirmPurchase = std::exchange(_confirmPurchase, false);
    if (!note) {
        _load = Load::Failed;
        _loadError = failure;
        emit noteChanged();
        co_return;
    }
    _note = std::move(*note);
    _load = Load::Loaded;
    // Needs _load set to Loaded just above, as canViewContent() is false otherwise and would clear
    // the items of every note.
    if (!canViewContent()) {
        // Nothing of a locked note's documents stays in the page.
        _items.clear();
        _expandedItemId.reset();
    }
    emit noteChanged();
    if (confirmPurchase) {
        showSnackBar(_note.purchased ? kNoteDetailPurchased : kNoteDetailNotConfirmed);
    }
    afterChange();
}

// Can be called repeatedly: items already in _items are not requested again, and nothing is opened
// while another item is expanded.
void NoteDetailState::afterChange()
{
    if (_load != Load::Loaded || !canViewContent()) {
        return;
    }
    if (_note.noteType == QLatin1String("PACKAGE") || _note.noteType == QLatin1String("SINGLE")) {
        preloadItems(_note.items);
    }
    if (_note.noteType == QLatin1String("SINGLE") && _note.items.size() == 1 && _note.content.isEmpty()
        && !_expandedItemId) {
        toggleItem(_note.items.front().libraryDocId);
    }
}

void NoteDetailState::toggleItem(const QString& libraryDocId)
{
    if (!canViewContent()) {
        return;
    }
    if (_expandedItemId == libraryDocId) {
        _expandedItemId.reset();
        emit itemsChanged();
        // The only item of a single note without text of its own opens again at once.
        QTimer::singleShot(0, this, &NoteDetailState::afterChange);
        return;
    }
    _expandedItemId = libraryDocId;
    emit itemsChanged();
    // A failed item has an entry as well, so opening it again shows the failure text and sends no
    // new request.
    if (!_items.contains(libraryDocId)) {
        fetchItem(libraryDocId);
    }
}

// Takes the id by value: the caller's reference may point into _note.items, which a reload can
// replace during the wait.
QCoro::Task<> NoteDetailState::fetchItem(QString libraryDocId)
{
    QPointer<NoteDetailState> self = this;
    const AccountGuard account = _account;
    // Entered before the first wait, so that preloading and a click on the same item lead to one
    // request, not two.
    _items.insert(libraryDocId, ItemContent { QString(), true });
    emit itemsChanged();
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(account);
    ItemContent entry { kItemFailed, false };
    try {
        QCoro::Task<Json> loading = service->getPublicDoc(libraryDocId);
        const Json document = co_await std::move(loading);
        if (std::optional<QString> text = noteDetailDocumentText(document)) {
            entry.content = *text;
        }
    } catch (...) {
        entry.content = kItemFailed;
    }
    // Asked for a learner who has gone: the page no longer shows their note.
    if (!self || !account.holds()) {
        co_return;
    }
    // A note that turned out locked meanwhile keeps nothing of it.
    if (!canViewContent()) {
        _items.remove(libraryDocId);
    } else {
        _items.insert(libraryDocId, entry);
    }
    emit itemsChanged();
}

// Fetches one item after the other from its own copy of the list. The checks are repeated each
// round because the page, the rights or the learner may have changed during the last fetch.
QCoro::Task<> NoteDetailState::preloadItems(std::vector<NotePackageItem> items)
{
    QPointer<NoteDetailState> self = this;
    const AccountGuard account = _account;
    for (const NotePackageItem& item : items) {
        if (!self || !self->canViewContent() || !account.holds()) {
            co_return;
        }
        if (_items.contains(item.libraryDocId)) {
            continue;
        }
        QCoro::Task<> fetching = fetchItem(item.libraryDocId);
        co_await std::move(fetching);
    }
}

void NoteDetailState::purchase()
{
    // _purchasing refuses a second click while an order is running; runPurchase() sets it before
    // its first wait.
    if (_purchasing || _load != Load::Loaded || !isMember() || _note.price <= 0 || _note.purchased || isAuthor()) {
        return;
    }
    runPurchase();
}

QCoro::Task<> NoteDetailState::runPurchase()
{
    QPointer<NoteDetailState> self = this;
    _purchasing = true;
    emit actionsChanged();
    const AccountGuard account = _account;
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(account);
    const qint64 id = _note.id;
    QString failure;
    bool paid = false;
    try {
        QCoro::Task<qint64> ordering = service->purchase(id);
        co_await std::move(ordering);
        QCoro::Task<> paying = service->pay(id);
        co_await std::move(paying);
        paid = true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    // Cleared before the learner is compared, so the purchase button does not stay blocked for the
    // next learner.
    _purchasing = false;
    emit actionsChanged();
    if (!paid) {
        showSnackBar(kNoteDetailPurchaseFailed + failure);
        co_return;
    }
    // Only the reloaded note tells whether the content is now the learner's (a learner who has gone
    // meanwhile finds it so when they open the note again).
    if (!account.holds()) {
        co_return;
    }
    // Set before reload(), whose loadNote() reads it: a note then marked purchased gives the
    // success text, otherwise the text that payment is not confirmed.
    _confirmPurchase = true;
    reload();
}

void NoteDetailState::addToLibrary()
{
    if (_load != Load::Loaded || _adding) {
        return;
    }
    // A locked note is reported before an empty one, so the learner is told to buy first.
    if (!canViewContent()) {
        showSnackBar(kNoteDetailLocked);
        return;
    }
    if (_note.items.empty()) {
        showSnackBar(kNoteDetailNothingToAdd);
        return;
    }
    runAddToLibrary();
}

QCoro::Task<> NoteDetailState::runAddToLibrary()
{
    QPointer<NoteDetailState> self = this;
    const int run = ++_addRun;
    _adding = true;
    _added = false;
    emit actionsChanged();
    const AccountGuard account = _account;
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(account);
    // Needs no check for a container: addToLibrary() requires a loaded note, and loadNote() loads
    // nothing without one.
    std::shared_ptr<Clock> clock = _context.container->read(clockProvider);
    const std::vector<NotePackageItem> items = _note.items;
    int copied = 0;
    QStringList failed;
    bool gone = false;
    // Works on local copies only, so the copying runs on to the last item even if the page is
    // closed meanwhile; members are touched again only after the check of self below.
    for (const NotePackageItem& item : items) {
        // Copies for the learner who asked, and none once another holds the session.
        if (!account.holds()) {
            gone = true;
            break;
        }
        QCoro::Task<bool> copying = service->copyToLibrary(item.libraryDocId);
        if (co_await std::move(copying)) {
            ++copied;
        } else {
            failed << item.docName;
        }
    }
    if (!self) {
        co_return;
    }
    // Once another learner holds the session the page is theirs: nothing of this run shows as added,
    // also when the last copy's answer came after that.
    gone = gone || !account.holds();
    _adding = false;
    _added = !gone && libraryCopyShowsDone(copied);
    emit actionsChanged();
    if (gone) {
        const QString reason = HttpException::accountChanged(QUrl()).sentence();
        showSnackBar(copied == 0 ? kNoteDetailAddRefused + reason : kNoteDetailAddStopped.arg(copied).arg(reason));
        co_return;
    }
    if (copied == 0) {
        showSnackBar(kNoteDetailNoneAdded.arg(failed.size()));
        co_return;
    }
    // With two of three copied this reads "已添加 2 篇，1 篇添加失败：" and the name. The names go in last,
    // so a "%1" within a name is not taken for a mark to fill.
    showSnackBar(failed.isEmpty()
            ? kNoteDetailAdded.arg(copied)
            : kNoteDetailPartlyAdded.arg(copied).arg(failed.size()).arg(failed.join(QStringLiteral("、"))));
    if (!_added) {
        co_return;
    }
    QCoro::Task<> waiting = clock->sleep(kNoteDetailAddedFor);
    co_await std::move(waiting);
    // Only the latest run's "已添加" ends here: a later run shows its own for its own two seconds.
    if (!self || run != _addRun) {
        co_return;
    }
    _added = false;
    emit actionsChanged();
}

// Without an overlay host the text is dropped silently.
void NoteDetailState::showSnackBar(const QString& text)
{
    if (_context.overlays) {
        _context.overlays->showSnackBar(text);
    }
}

} // namespace kestrine
