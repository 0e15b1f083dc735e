/*
 * Holds the one note an editor shows: it loads the text from the local file or from the learner's
 * service, opens encrypted text, and merges in text that an earlier visit left unsaved. A visit
 * resets the session and starts a load; the loaded text becomes both `_content`, which is shown
 * and changed, and `_base`, which merges compare against. While a note is locked both hold the
 * envelope, so merging waits for the unlock. Loads and unlocks draw tickets from one sequence, and
 * after a wait they touch the session only if it still exists and their ticket is current.
 * Left-over text is taken up before the recovery file is looked at, so that recovery is compared
 * with the merged content.
 */
#include "features/notes/presentation/editor/note_editor_session.h"

#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/restore_pause.h"
#include "core/text/text_util.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/domain/note_markdown_dialect.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_session_parts.h"
#include "features/notes/presentation/editor/note_password_dialog.h"

#include <QLoggingCategory>

namespace kestrine {

// Debug messages of this category are silent by default, since its threshold is warning; the
// saving code logs under the same category name.
Q_LOGGING_CATEGORY(lcNoteSession, "kestrine.notes.editor", QtWarningMsg)

namespace {

// Must match the suffix the saving code uses: both find a note's row by file name, so note "n1"
// has to be "n1.md" in each, or a save would not find the row a load made.
const QString kNoteSessionSuffix = QStringLiteral(".md");

} // namespace

// Opens an envelope with keys that are already derived, so nothing here waits. Returns the plain
// text with the key that opened it, or nothing when the text is no envelope or no key fits.
std::optional<std::pair<QString, NoteKey>> noteSessionOpenWith(
    const QString& envelope, std::initializer_list<std::optional<NoteKey>> keys)
{
    if (!NoteCrypto::isEnvelope(envelope)) {
        return std::nullopt;
    }
    const QByteArray salt = NoteCrypto::extractSalt(envelope);
    // Keys are tried in the order given. An empty one or one with another salt is passed over
    // without decrypting, and a key with the right salt that still fails only moves on to the
    // next.
    for (const std::optional<NoteKey>& key : keys) {
        if (!key || key->salt != salt) {
            continue;
        }
        if (std::optional<QString> plain = NoteCrypto::decryptWithKey(envelope, key->key)) {
            return std::make_pair(std::move(*plain), *key);
        }
    }
    return std::nullopt;
}

// Opens a note with the password remembered for it, without asking the learner. An empty result
// means the caller goes on showing the note as locked.
QCoro::Task<std::optional<std::pair<QString, NoteKey>>> noteSessionOpenFromRegistry(
    QPointer<ProviderContainer> container, QString noteId, QString envelope)
{
    if (!container) {
        co_return std::nullopt;
    }
    const std::shared_ptr<NoteUnlockRegistry> registry = container->read(noteUnlockRegistryProvider);
    const std::optional<QString> password = registry->validPassword(noteId);
    if (!password) {
        co_return std::nullopt;
    }
    const std::shared_ptr<NoteCrypto> crypto = container->read(noteCryptoProvider);
    try {
        const QByteArray salt = NoteCrypto::extractSalt(envelope);
        registry->rememberSalt(noteId, salt);
        auto decrypting = crypto->decrypt(envelope, *password);
        QString plain = co_await std::move(decrypting);
        // The key is derived as well as the text decrypted, because later saves encrypt with key
        // and salt and never see the password.
        auto deriving = crypto->deriveKey(*password, salt);
        QByteArray derived = co_await std::move(deriving);
        co_return std::make_pair(std::move(plain), NoteKey { std::move(derived), salt });
    } catch (...) {
        // A failure in either step drops the remembered password, so the next load does not try it
        // again.
        registry->forget(noteId);
    }
    co_return std::nullopt;
}

// Removes the note's recovery file; a failure only costs a question at the next open.
QCoro::Task<> noteSessionDropRecovery(QPointer<ProviderContainer> container, QString noteId)
{
    if (!container) {
        co_return;
    }
    // Callers here start this task and do not wait for it, so an exception has to end in the log.
    try {
        auto opening = container->future(noteRecoveryStoreProvider);
        const NoteRecoveryStore store = co_await std::move(opening);
        auto removing = store.remove(noteId);
        co_await std::move(removing);
    } catch (...) {
        qCWarning(lcNoteSession).noquote() << "recovery file not removed:" << errorText(std::current_exception());
    }
}

// `container` must not be null: the gate, the clock and the restore pause are all read from it
// here. The gate is kept as a member, so the destructor can detach without asking the container.
NoteEditorSession::NoteEditorSession(ProviderContainer* container, QObject* parent)
    : NoteWriteHolder(parent)
    , _container(container)
    , _gate(container->read(noteWriteGateProvider))
    , _saveDeadline(container->read(clockProvider))
    , _pushDeadline(container->read(clockProvider))
{
    _gate->attach(this);
    // The restore callbacks hold a guarded pointer rather than `this`, so a call that comes after
    // the session is gone does nothing.
    const QPointer<NoteEditorSession> self = this;
    _restoreWatch = container->read(restorePauseProvider)
                        ->watch([self] { return prepareForRestore(self); },
                            [self] {
                                if (self) {
                                    self->reloadAfterRestore();
                                }
                            });
}

// Leaves the gate, outdates running loads, then hands over what is still to be finished. No
// session is passed along, unlike in `visit`, because this object is ending.
NoteEditorSession::~NoteEditorSession()
{
    _gate->detach(this);
    _loads.cancelAll();
    finishDetached(takeFinish());
}

bool NoteEditorSession::usesService() const
{
    return _learner.usesService();
}

bool NoteEditorSession::isLocal() const
{
    return !usesService();
}

void NoteEditorSession::setState(std::function<void()> change)
{
    // The change is made before the signal, so a listener that reads the session sees the new
    // values.
    change();
    emit stateChanged();
}

void NoteEditorSession::open(const QString& noteId, std::optional<qint64> folderId, const LearnerKey& learner)
{
    // Opening the note already shown neither reloads it nor starts a new visit. An empty id is
    // exempt, so opening with no note goes through `visit` each time.
    if (noteId == _noteId && !_noteId.isEmpty()) {
        // The folder of the opening stays: a folder chosen in the library since is no place of the note.
        return;
    }
    visit(noteId, folderId, learner.guard());
}

void NoteEditorSession::visit(const QString& noteId, std::optional<qint64> folderId, AccountGuard learner)
{
    // Has to come first: what the previous note still needs is taken from the members that the
    // lines below overwrite.
    finishDetached(takeFinish(), this);
    _visit = _gate->newVisit();
    _noteId = noteId;
    _folderId = folderId;
    // Copied before the next line moves `learner` away; the other order would leave `_typedBy`
    // with a moved-from guard.
    _typedBy = learner;
    _learner = std::move(learner);
    _recovered.reset();
    _recoveryToRemove = false;
    _content.clear();
    _base.clear();
    _locked = false;
    _decrypting = false;
    _key.reset();
    _keyHolder = AccountGuard();
    _loadError.reset();
    _saveError.reset();
    _outside = 0;
    _gone = false;
    // Comes last because the load copies the note id and the learner from the members before its
    // first wait.
    reload();
}

void NoteEditorSession::reload()
{
    // The task is started and not awaited; it runs on by itself and reports failures through
    // `_loadError`.
    load();
}

QCoro::Task<> NoteEditorSession::load()
{
    // Everything needed after a wait is copied into locals, since the session may be destroyed or
    // showing another note when the coroutine resumes.
    const LoadSequence::Ticket ticket = _loads.next();
    const QPointer<NoteEditorSession> self = this;
    const QPointer<ProviderContainer> container = _container;
    const QString noteId = _noteId;
    // The learner the note is loaded for: a note only the service holds comes for that account, and
    // a row the load makes names it.
    const AccountGuard learner = _learner;
    const std::optional<QString> learnersRow = learner.userIdColumn();
    setState([this] { _loading = true; });
    try {
        auto opening = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(opening);
        if (!self || !ticket.isCurrent() || !container) {
            co_return;
        }
        const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
        // A text this note was left with may still be on its way: the file is read once it is there
        // (or stayed with the gate, which the loaded note takes up), never before.
        auto settling = gate->handedOverSettled(noteId);
        co_await std::move(settling);
        if (!self || !ticket.isCurrent() || !container) {
            co_return;
        }
        auto acquiring = gate->acquireToRead(noteId);
        KeyedAsyncLock::Guard lane = co_await std::move(acquiring);
        // Read while the lane is held, so the number belongs to the text read below. A save later
        // compares it with the gate's revision to notice an outside write.
        const qint64 revision = gate->revision(noteId);
        auto checking = store.exists(noteId);
        const bool exists = co_await std::move(checking);
        if (!self || !ticket.isCurrent()) {
            co_return;
        }
        if (exists) {
            auto reading = store.read(noteId);
            const QString text = (co_await std::move(reading)).value_or(QString());
            // Released before the text is applied: opening an encrypted note can take a while, and
            // writers need not wait for that.
            lane.release();
            if (!self || !ticket.isCurrent()) {
                co_return;
            }
            auto applying = applyLoaded(text, revision, ticket);
            co_await std::move(applying);
            if (!self || !ticket.isCurrent() || !container) {
                co_return;
            }
            auto upkeep = ensureLoadedRow(noteId, noteTitleOf(text, noteId), learnersRow, revision);
            co_await std::move(upkeep);
            co_return;
        }
        // A learner without the service has nowhere else to look, so a missing file means an empty
        // note. It is set up like a loaded one, and text left unsaved is still merged in.
        if (!learner.usesService()) {
            lane.release();
            _revision = revision;
            _content.clear();
            _base.clear();
            _locked = false;
            _key.reset();
            _keyHolder = AccountGuard();
            _loadError.reset();
            _loading = false;
            emit contentReplaced(false);
            takeUpUnsaved();
            emit stateChanged();
            checkRecovered();
            co_return;
        }
        lane.release();
        // The note comes from the service for the account signed in when the load began, and is
        // stored only while that account still holds the session.
        const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(learner);
        auto fetching = service->getDoc(noteId);
        const LibraryDoc doc = co_await std::move(fetching);
        if (!container) {
            co_return;
        }
        // First the restore pass, then the note's lane, in the order `writeNoteSave` takes them.
        // Taking them the other way round could let two writers wait for each other.
        auto entering = container->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        auto reacquiring = gate->acquire(noteId, pass);
        KeyedAsyncLock::Guard writeLane = co_await std::move(reacquiring);
        // Checked after both waits and right before the save begins, since the session can change
        // hands while this coroutine waits.
        learner.requireToWrite();
        auto saving = store.save(noteId, doc.content);
        co_await std::move(saving);
        // Read before the lane is released, so no other writer can move the revision between this
        // save and the reading.
        const qint64 written = gate->revision(noteId);
        writeLane.release();
        pass.release();
        if (!self) {
            co_return;
        }
        auto upkeep = ensureLoadedRow(noteId, doc.name, learner.userIdColumn(), written);
        co_await std::move(upkeep);
        if (!self || !ticket.isCurrent()) {
            co_return;
        }
        auto applying = applyLoaded(doc.content, written, ticket);
        co_await std::move(applying);
    } catch (...) {
        const QString message = errorText(std::current_exception());
        // A load that was overtaken keeps its error to itself; otherwise it would appear on the
        // note opened since.
        if (self && ticket.isCurrent()) {
            _loadError = message;
            _loading = false;
            emit stateChanged();
        }
    }
}

// Makes loaded text the session's state, opening it first when a remembered password allows.
// Members are set only after that wait, together, so no listener sees new text with an old key or
// revision.
QCoro::Task<> NoteEditorSession::applyLoaded(QString text, qint64 revision, LoadSequence::Ticket ticket)
{
    const QPointer<NoteEditorSession> self = this;
    const QString noteId = _noteId;
    // Judged by the file's own text: a file of blanks gives false, while an envelope counts as
    // text even if the note inside it is empty.
    const bool preview = !text::trim(text).isEmpty();
    QString shown = text;
    bool locked = NoteCrypto::isEncrypted(text);
    std::optional<NoteEditorKey> key;
    // The remembered password is the visit's learner's; what it opens is shown only while they still
    // use the application when it has opened.
    const AccountGuard opener = _learner;
    if (locked) {
        auto opening = noteSessionOpenFromRegistry(_container, noteId, text);
        // `opener` is asked after the wait, not before. If it no longer holds, the decrypted text
        // is dropped, `shown` stays the envelope and the note stays locked.
        if (auto opened = co_await std::move(opening); opened && opener.holds()) {
            shown = std::move(opened->first);
            key = std::move(opened->second);
            locked = false;
        }
    }
    if (!self || !ticket.isCurrent()) {
        co_return;
    }
    _revision = revision;
    _content = shown;
    _base = shown;
    _locked = locked;
    _key = std::move(key);
    _keyHolder = opener;
    _loadError.reset();
    _loading = false;
    _dirty = false;
    // Sent before left-over text is taken up, so the editor first gets the file's text and then,
    // through `contentAdopted`, the merged one.
    emit contentReplaced(preview);
    takeUpUnsaved();
    emit stateChanged();
    checkRecovered();
}

// Takes text the gate kept for this note and merges it into what was loaded. Behind a lock it
// stays with the gate, because `_base` is then an envelope; `unlock` calls this again once the
// text is plain.
void NoteEditorSession::takeUpUnsaved()
{
    if (_locked || _gone || !_gate->hasUnsaved(_noteId)) {
        return;
    }
    const std::optional<NoteUnsavedText> unsaved = _gate->takeUnsaved(_noteId);
    const QString merged = noteMergeTexts(unsaved->base, unsaved->text, _base);
    // The file already contains everything the kept text had, so there is nothing to show or save.
    if (merged == _base) {
        return;
    }
    if (merged != _content) {
        _content = merged;
        emit contentAdopted(false);
    }
    if (!unsaved->error.isEmpty()) {
        _saveError = unsaved->error;
    }
    // The gate has given the text up, so until a save lands this session is what holds it.
    scheduleSave();
}

// Gives a loaded note a row if it has none; an existing row is left as it is. `revision` is that
// of the file just read or written: if it was 3 and the gate says 4 after the lookup, no row is
// made.
QCoro::Task<> NoteEditorSession::ensureLoadedRow(
    QString noteId, QString title, std::optional<QString> userId, qint64 revision)
{
    const QPointer<ProviderContainer> container = _container;
    // Taken before the first wait: the session may be gone when the lookup answers.
    const std::optional<qint64> folderId = _folderId;
    if (!container) {
        co_return;
    }
    try {
        const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
        auto looking
            = db->selectFirst<ArticlesTable>({ .where = ArticlesTable::fileName == noteId + kNoteSessionSuffix });
        const std::optional<Article> row = co_await std::move(looking);
        // The lookup may answer long after the load (the database busy with another writer): a
        // note removed meanwhile must not come back as a row without its file. Its removal raised
        // the revision before it touched the file and deletes its rows after; the insert is queued
        // in this same turn, so it is either before those deletes or not made at all.
        if (row || !container || container->read(noteWriteGateProvider)->revision(noteId) != revision) {
            co_return;
        }
        auto inserting = db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("LIBRARY_NOTE") },
            { .userId = userId,
                .title = std::optional<QString>(title),
                .fileName = std::optional<QString>(noteId + kNoteSessionSuffix),
                .status = QStringLiteral("DRAFT"),
                .folderId = folderId,
                .syncStatus = QStringLiteral("synced") }));
        co_await std::move(inserting);
    } catch (...) {
        // A row that cannot be made does not fail the load.
    }
}

// Returns a message only when decrypting fails. An empty result does not prove the note is open:
// it also comes back when another load took over or the learner changed meanwhile.
QCoro::Task<std::optional<QString>> NoteEditorSession::unlock(QString password)
{
    const QPointer<NoteEditorSession> self = this;
    // Drawn from the same sequence as loads, so a load still running cannot put the envelope back
    // over the unlocked text.
    const LoadSequence::Ticket ticket = _loads.next();
    const QString noteId = _noteId;
    // While the note is locked, `_content` is the envelope itself.
    const QString envelope = _content;
    // The learner who enters the password (the visit's): the note comes open for them only.
    const AccountGuard opener = _learner;
    setState([this] { _decrypting = true; });
    QString plain;
    NoteEditorKey key;
    try {
        key.salt = NoteCrypto::extractSalt(envelope);
        const std::shared_ptr<NoteCrypto> crypto = _container->read(noteCryptoProvider);
        auto decrypting = crypto->decrypt(envelope, password);
        plain = co_await std::move(decrypting);
        auto deriving = crypto->deriveKey(password, key.salt);
        key.key = co_await std::move(deriving);
    } catch (...) {
        // The same sentence as the lock dialogs', never an exception's class.
        const QString message = notePasswordFailureText(std::current_exception());
        password.fill(QChar(0));
        if (self && ticket.isCurrent()) {
            setState([this] { _decrypting = false; });
        }
        co_return message;
    }
    if (!self || !ticket.isCurrent()) {
        password.fill(QChar(0));
        co_return std::nullopt;
    }
    if (!opener.holds()) {
        // Another learner uses the application by now: the note stays locked, and the password is
        // remembered for nobody.
        password.fill(QChar(0));
        setState([this] { _decrypting = false; });
        co_return std::nullopt;
    }
    // Must come before the password is overwritten in the next line, or the registry would be
    // given null characters.
    _container->read(noteUnlockRegistryProvider)->remember(noteId, password, key.salt);
    password.fill(QChar(0));
    // Content and base change together: the plain text is what the file holds, so later merges
    // compare plain with plain.
    _content = plain;
    _base = plain;
    _key = std::move(key);
    _keyHolder = opener;
    _locked = false;
    _decrypting = false;
    emit contentReplaced(true);
    takeUpUnsaved();
    emit stateChanged();
    checkRecovered();
    co_return std::nullopt;
}

// Looks for text in the note's recovery file and announces it if the note lacks it. It runs after
// each load or unlock that succeeds, and stops if an earlier find is still waiting for its answer.
QCoro::Task<> NoteEditorSession::checkRecovered()
{
    const QPointer<NoteEditorSession> self = this;
    const QPointer<ProviderContainer> container = _container;
    const QString noteId = _noteId;
    if (_locked || _gone || _recovered || noteId.isEmpty() || !container) {
        co_return;
    }
    std::optional<NoteRecoveredText> found;
    try {
        auto opening = container->future(noteRecoveryStoreProvider);
        const NoteRecoveryStore store = co_await std::move(opening);
        auto reading = store.read(noteId);
        found = co_await std::move(reading);
    } catch (...) {
        qCWarning(lcNoteSession).noquote() << "recovery file not read:" << errorText(std::current_exception());
        co_return;
    }
    // The conditions are tested again because the note may have been switched, locked or removed
    // while the file was read.
    if (!self || !found || noteId != _noteId || _locked || _gone || _recovered) {
        co_return;
    }
    if (found->encrypted) {
        // Text and base must both open. With only one of them readable there is nothing to merge
        // against, so the file is left alone.
        const auto text = noteSessionOpenWith(found->text, { _key });
        const auto base = noteSessionOpenWith(found->base, { _key });
        if (!text || !base) {
            // Kept under a key this note no longer has: it stays in its file.
            qCWarning(lcNoteSession) << "recovered text does not open with the note's key";
            co_return;
        }
        found->text = text->first;
        found->base = base->first;
    }
    // Merging would change nothing, so the learner is not asked.
    if (noteMergeTexts(found->base, found->text, _content) == _content) {
        // The note holds it already (its last save landed after all).
        noteSessionDropRecovery(container, noteId);
        co_return;
    }
    // Stored before the signal, since `acceptRecovered` does nothing without it.
    _recovered = std::move(found);
    emit recoveredTextFound();
}

// The id guards against an answer that arrives after the editor moved to another note.
void NoteEditorSession::acceptRecovered(const QString& noteId)
{
    if (!_recovered || _recovered->noteId != noteId || noteId != _noteId || _locked || _gone) {
        return;
    }
    const QString merged = noteMergeTexts(_recovered->base, _recovered->text, _content);
    _recovered.reset();
    // The recovery file is only marked here, not removed: until the scheduled save is written, the
    // merged text exists in memory alone.
    _recoveryToRemove = true;
    if (merged != _content) {
        _content = merged;
        emit contentAdopted(false);
    }
    scheduleSave();
    emit stateChanged();
}

void NoteEditorSession::discardRecovered(const QString& noteId)
{
    if (_recovered && _recovered->noteId == noteId) {
        _recovered.reset();
    }
    // Runs even if the session holds no recovered text for this id, so a refusal given after
    // switching notes still removes that note's file.
    noteSessionDropRecovery(_container, noteId);
}

// Awaited by the restore pause through the watch: pending text is flushed to the file before this
// task ends.
QCoro::Task<> NoteEditorSession::prepareForRestore(QPointer<NoteEditorSession> session)
{
    if (!session) {
        co_return;
    }
    session->setState([&] { session->_restoring = true; });
    auto flushing = session->flushSave();
    co_await std::move(flushing);
}

QCoro::Task<> NoteEditorSession::reloadAfterRestore()
{
    const QPointer<NoteEditorSession> self = this;
    const QPointer<ProviderContainer> container = _container;
    const QString noteId = _noteId;
    // Without a preparation before it there is nothing to take back, so the call is ignored.
    if (!_restoring) {
        co_return;
    }
    _restoring = false;
    if (noteId.isEmpty() || _gone || !container) {
        emit stateChanged();
        co_return;
    }
    // Starts as true so that a failed check leads to a reload, which can show the error, and not
    // to closing a note that may still exist.
    bool exists = true;
    try {
        auto opening = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(opening);
        auto checking = store.exists(noteId);
        exists = co_await std::move(checking);
    } catch (...) {
        qCDebug(lcNoteSession) << "restored note not checked";
    }
    if (!self || noteId != _noteId) {
        co_return;
    }
    // The restored data has no file for this note. A reload would show it empty or fetch it from
    // the service, so it is closed instead.
    if (!exists) {
        closeGone();
        co_return;
    }
    reload();
}

} // namespace kestrine
