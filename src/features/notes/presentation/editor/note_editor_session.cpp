#include "features/notes/presentation/editor/note_editor_session.h"

#include "core/async/async_providers.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/storage/restore_pause.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/notes/data/note_crypto.h"
#include "features/notes/domain/note_markdown_dialect.h"
#include "features/notes/notes_providers.h"

namespace kestrine {

namespace {

const QString kNoteSessionChain = QStringLiteral("save");
const QString kNoteSessionSuffix = QStringLiteral(".md");

} // namespace

NoteEditorSession::NoteEditorSession(ProviderContainer* container, QObject* parent)
    : QObject(parent)
    , _container(container)
    , _saveDeadline(container->read(clockProvider))
    , _pushDeadline(container->read(clockProvider))
{
    connect(container->read(noteWriteGateProvider).get(), &NoteWriteGate::revised, this, [this](const QString& noteId) {
        // A writer that went around this session: show what it wrote.
        if (noteId == _noteId && !_writingOutside && !_loading) {
            reload();
        }
    });
}

NoteEditorSession::~NoteEditorSession()
{
    _loads.cancelAll();
    finishDetached(takeFinish());
}

bool NoteEditorSession::isSignedIn() const
{
    return _container && noteEditorSignedIn(*_container);
}

bool NoteEditorSession::isLocal() const
{
    if (!_container) {
        return true;
    }
    const AsyncValue<SessionSnapshot> session = _container->read(sessionControllerProvider);
    const std::optional<SessionSnapshot> value = session.valueOrNull();
    if (!value) {
        return true;
    }
    return value->user ? value->user->isLocal : false;
}

void NoteEditorSession::setState(std::function<void()> change)
{
    change();
    emit stateChanged();
}

void NoteEditorSession::open(const QString& noteId, std::optional<qint64> folderId)
{
    if (noteId == _noteId && !_noteId.isEmpty()) {
        _folderId = folderId;
        return;
    }
    finishDetached(takeFinish());
    _noteId = noteId;
    _folderId = folderId;
    _content.clear();
    _locked = false;
    _decrypting = false;
    _key.reset();
    _loadError.reset();
    reload();
}

void NoteEditorSession::reload()
{
    load();
}

NoteEditorSession::Finish NoteEditorSession::takeFinish()
{
    Finish finish;
    if (_noteId.isEmpty() || _loading || _loadError) {
        _dirty = false;
        _saveDeadline.cancel();
        _pushDeadline.cancel();
        return finish;
    }
    if (_dirty) {
        finish.save = saveRequest();
    }
    finish.noteId = _noteId;
    finish.content = noteSaveText(_content, _key);
    finish.push = true;
    _dirty = false;
    _saveDeadline.cancel();
    _pushDeadline.cancel();
    return finish;
}

void NoteEditorSession::finishDetached(Finish finish)
{
    if (!finish.save && !finish.push) {
        return;
    }
    finishNote(_saveChain, _container, std::move(finish));
}

QCoro::Task<> NoteEditorSession::finishNote(
    std::shared_ptr<KeyedAsyncLock> chain, QPointer<ProviderContainer> container, Finish finish)
{
    std::optional<QString> written;
    if (finish.save) {
        auto saving = runSave(chain, container, *finish.save, nullptr);
        written = co_await std::move(saving);
    }
    if (finish.push) {
        auto pushing = pushNoteToService(container, finish.noteId, written.value_or(finish.content));
        co_await std::move(pushing);
    }
}

QCoro::Task<> NoteEditorSession::load()
{
    const LoadSequence::Ticket ticket = _loads.next();
    const QPointer<NoteEditorSession> self = this;
    const QPointer<ProviderContainer> container = _container;
    const QString noteId = _noteId;
    setState([this] { _loading = true; });
    try {
        auto opening = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(opening);
        if (!self || !ticket.isCurrent() || !container) {
            co_return;
        }
        const std::shared_ptr<NoteWriteGate> gate = container->read(noteWriteGateProvider);
        auto acquiring = gate->acquire(noteId);
        KeyedAsyncLock::Guard lane = co_await std::move(acquiring);
        const qint64 revision = gate->revision(noteId);
        auto checking = store.exists(noteId);
        const bool exists = co_await std::move(checking);
        if (!self || !ticket.isCurrent()) {
            co_return;
        }
        if (exists) {
            auto reading = store.read(noteId);
            const QString text = (co_await std::move(reading)).value_or(QString());
            lane.release();
            if (!self || !ticket.isCurrent()) {
                co_return;
            }
            auto applying = applyLoaded(text, revision, ticket);
            co_await std::move(applying);
            if (!self || !ticket.isCurrent()) {
                co_return;
            }
            auto upkeep = ensureLoadedRow(noteId, noteTitleOf(text, noteId));
            co_await std::move(upkeep);
            co_return;
        }
        if (!noteEditorSignedIn(*container)) {
            lane.release();
            _revision = revision;
            _content.clear();
            _locked = false;
            _key.reset();
            _loadError.reset();
            _loading = false;
            emit contentReplaced(false);
            emit stateChanged();
            co_return;
        }
        lane.release();
        auto fetching = container->read(libraryRemoteServiceProvider)->getDoc(noteId);
        const LibraryDoc doc = co_await std::move(fetching);
        if (!container) {
            co_return;
        }
        auto entering = container->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        auto reacquiring = gate->acquire(noteId);
        KeyedAsyncLock::Guard writeLane = co_await std::move(reacquiring);
        auto saving = store.save(noteId, doc.content);
        co_await std::move(saving);
        const qint64 written = gate->revision(noteId);
        writeLane.release();
        pass.release();
        if (!self) {
            co_return;
        }
        auto upkeep = ensureLoadedRow(noteId, doc.name);
        co_await std::move(upkeep);
        if (!self || !ticket.isCurrent()) {
            co_return;
        }
        auto applying = applyLoaded(doc.content, written, ticket);
        co_await std::move(applying);
    } catch (...) {
        const QString message = errorText(std::current_exception());
        if (self && ticket.isCurrent()) {
            _loadError = message;
            _loading = false;
            emit stateChanged();
        }
    }
}

QCoro::Task<> NoteEditorSession::applyLoaded(QString text, qint64 revision, LoadSequence::Ticket ticket)
{
    const QPointer<NoteEditorSession> self = this;
    const QString noteId = _noteId;
    const bool preview = !text::trim(text).isEmpty();
    QString shown = text;
    bool locked = NoteCrypto::isEncrypted(text);
    std::optional<NoteEditorKey> key;
    const std::shared_ptr<NoteUnlockRegistry> registry = _container->read(noteUnlockRegistryProvider);
    if (locked) {
        if (const std::optional<QString> password = registry->validPassword(noteId)) {
            try {
                const QByteArray salt = NoteCrypto::extractSalt(text);
                registry->rememberSalt(noteId, salt);
                const std::shared_ptr<NoteCrypto> crypto = _container->read(noteCryptoProvider);
                auto decrypting = crypto->decrypt(text, *password);
                QString plain = co_await std::move(decrypting);
                auto deriving = crypto->deriveKey(*password, salt);
                QByteArray derived = co_await std::move(deriving);
                shown = std::move(plain);
                key = NoteEditorKey { std::move(derived), salt };
                locked = false;
            } catch (...) {
                registry->forget(noteId);
            }
        }
    }
    if (!self || !ticket.isCurrent()) {
        co_return;
    }
    _revision = revision;
    _content = shown;
    _locked = locked;
    _key = std::move(key);
    _loadError.reset();
    _loading = false;
    _dirty = false;
    emit contentReplaced(preview);
    emit stateChanged();
}

QCoro::Task<> NoteEditorSession::ensureLoadedRow(QString noteId, QString title)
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
        if (row || !container) {
            co_return;
        }
        auto inserting = db->insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("LIBRARY_NOTE") },
            { .userId = noteEditorUserId(*container),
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

bool NoteEditorSession::edit(const QString& text)
{
    if (_locked || _loading || _loadError || _noteId.isEmpty() || _writingOutside) {
        return false;
    }
    _content = text;
    scheduleSave();
    return true;
}

void NoteEditorSession::scheduleSave()
{
    _dirty = true;
    _saveDeadline.start(kSaveDelay, [this] { onSaveDue(); });
}

NoteSaveRequest NoteEditorSession::saveRequest() const
{
    return NoteSaveRequest { _noteId, _folderId, _content, _key, _revision };
}

void NoteEditorSession::onSaveDue()
{
    if (!_dirty) {
        return;
    }
    _dirty = false;
    startSave(saveRequest());
}

void NoteEditorSession::startSave(NoteSaveRequest request)
{
    runSave(_saveChain, _container, std::move(request), this);
}

QCoro::Task<std::optional<QString>> NoteEditorSession::runSave(std::shared_ptr<KeyedAsyncLock> chain,
    QPointer<ProviderContainer> container, NoteSaveRequest request, QPointer<NoteEditorSession> session)
{
    auto acquiring = chain->acquire(kNoteSessionChain);
    KeyedAsyncLock::Guard turn = co_await std::move(acquiring);
    auto writing = writeNoteSave(container, request);
    std::optional<QString> written = co_await std::move(writing);
    if (written && session) {
        session->onSaved(request.noteId, *written);
    }
    co_return written;
}

void NoteEditorSession::onSaved(const QString& noteId, const QString& written)
{
    if (noteId != _noteId || !isSignedIn()) {
        return;
    }
    _pushContent = written;
    _pushDeadline.start(kPushDelay, [this] { onPushDue(); });
}

void NoteEditorSession::onPushDue()
{
    pushNoteToService(_container, _noteId, _pushContent);
}

QCoro::Task<> NoteEditorSession::saveNow()
{
    if (_noteId.isEmpty() || _loading || _loadError) {
        co_return;
    }
    _dirty = false;
    _saveDeadline.cancel();
    auto saving = runSave(_saveChain, _container, saveRequest(), this);
    co_await std::move(saving);
}

QCoro::Task<> NoteEditorSession::flushSave()
{
    if (_dirty) {
        auto saving = saveNow();
        co_await std::move(saving);
        co_return;
    }
    // Waits for the saves in flight.
    std::shared_ptr<KeyedAsyncLock> chain = _saveChain;
    auto acquiring = chain->acquire(kNoteSessionChain);
    KeyedAsyncLock::Guard turn = co_await std::move(acquiring);
}

QCoro::Task<> NoteEditorSession::syncToCloud()
{
    const QPointer<NoteEditorSession> self = this;
    auto saving = saveNow();
    co_await std::move(saving);
    if (!self) {
        co_return;
    }
    _pushDeadline.cancel();
    if (!isSignedIn() || _loading || _loadError) {
        co_return;
    }
    auto pushing = pushNoteToService(_container, _noteId, noteSaveText(_content, _key));
    co_await std::move(pushing);
}

QCoro::Task<std::optional<QString>> NoteEditorSession::unlock(QString password)
{
    const QPointer<NoteEditorSession> self = this;
    const LoadSequence::Ticket ticket = _loads.next();
    const QString noteId = _noteId;
    const QString envelope = _content;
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
        const QString message = errorText(std::current_exception());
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
    _container->read(noteUnlockRegistryProvider)->remember(noteId, password, key.salt);
    password.fill(QChar(0));
    _content = plain;
    _key = std::move(key);
    _locked = false;
    _decrypting = false;
    emit contentReplaced(true);
    emit stateChanged();
    co_return std::nullopt;
}

QCoro::Task<> NoteEditorSession::applyOutsideWrite(std::function<QCoro::Task<>()> writer)
{
    const QPointer<NoteEditorSession> self = this;
    const QString noteId = _noteId;
    auto flushing = flushSave();
    co_await std::move(flushing);
    if (!self) {
        co_return;
    }
    _writingOutside = true;
    emit stateChanged();
    auto writing = writeNoteFromOutside(_container, noteId, std::move(writer));
    std::exception_ptr failure;
    try {
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _writingOutside = false;
        if (noteId == _noteId) {
            auto loading = load();
            co_await std::move(loading);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace kestrine
