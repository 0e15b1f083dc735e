#pragma once

#include "core/async/clock_debounce.h"
#include "core/async/keyed_async_lock.h"
#include "core/async/load_sequence.h"
#include "features/notes/presentation/editor/note_editor_saving.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class ProviderContainer;

// One open note of the editor, apart from its widgets: loading (newest load wins), the text, the
// lock, the save 800 ms after the last change and the push 5 s after the last save. Saves run one
// after another and each is bound to the note and text it was made for: switching to another note
// or destroying the session writes a pending save first, to its own note, and then pushes it.
class NoteEditorSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditorSession)

public:
    static constexpr std::chrono::milliseconds kSaveDelay { 800 };
    static constexpr std::chrono::milliseconds kPushDelay { 5000 };

    explicit NoteEditorSession(ProviderContainer* container, QObject* parent = nullptr);
    ~NoteEditorSession() override;

    // Opens a note (the same id: only the folder is taken). A pending save of the previous note is
    // written first.
    void open(const QString& noteId, std::optional<qint64> folderId);
    // Loads the open note again (the retry of a failed load).
    void reload();

    const QString& noteId() const { return _noteId; }
    std::optional<qint64> folderId() const { return _folderId; }
    const QString& content() const { return _content; }
    bool isLoading() const { return _loading; }
    const std::optional<QString>& loadError() const { return _loadError; }
    bool isLocked() const { return _locked; }
    bool isDecryptedHere() const { return _key.has_value(); }
    bool isDecrypting() const { return _decrypting; }
    bool isSavePending() const { return _dirty; }
    bool isPushPending() const { return _pushDeadline.isActive(); }
    bool isSignedIn() const;
    // True while the session is not loaded; false without a user; else the user's local flag.
    bool isLocal() const;

    // A change of the text by the learner or an editing operation; saved after the pause. Refused
    // (false) while the note is shown locked or not loaded.
    bool edit(const QString& text);
    void scheduleSave();
    // Saves now (the pending save included) and waits for it.
    QCoro::Task<> saveNow();
    // Writes a pending save and waits for the saves in flight.
    QCoro::Task<> flushSave();
    // Saves now, then pushes now instead of after the pause.
    QCoro::Task<> syncToCloud();
    // Unlocks with the password; the error's text form on failure.
    QCoro::Task<std::optional<QString>> unlock(QString password);
    // The one entry for writers of the note file from outside: writes the pending save, runs the
    // writer under a new revision, then loads the note again from its file.
    QCoro::Task<> applyOutsideWrite(std::function<QCoro::Task<>()> writer);

Q_SIGNALS:
    void stateChanged();
    // The text was replaced by a load or an unlock; `preview` is the mode a load opens in.
    void contentReplaced(bool preview);

private:
    struct Finish {
        std::optional<NoteSaveRequest> save;
        QString noteId;
        QString content;
        bool push = false;
    };

    QCoro::Task<> load();
    QCoro::Task<> applyLoaded(QString text, qint64 revision, LoadSequence::Ticket ticket);
    QCoro::Task<> ensureLoadedRow(QString noteId, QString title);
    NoteSaveRequest saveRequest() const;
    void onSaveDue();
    void onPushDue();
    void startSave(NoteSaveRequest request);
    void onSaved(const QString& noteId, const QString& written);
    Finish takeFinish();
    void finishDetached(Finish finish);
    void setState(std::function<void()> change);

    static QCoro::Task<std::optional<QString>> runSave(std::shared_ptr<KeyedAsyncLock> chain,
        QPointer<ProviderContainer> container, NoteSaveRequest request, QPointer<NoteEditorSession> session);
    static QCoro::Task<> finishNote(
        std::shared_ptr<KeyedAsyncLock> chain, QPointer<ProviderContainer> container, Finish finish);

    QPointer<ProviderContainer> _container;
    std::shared_ptr<KeyedAsyncLock> _saveChain = std::make_shared<KeyedAsyncLock>();
    LoadSequence _loads;
    ClockDebounce _saveDeadline;
    ClockDebounce _pushDeadline;
    QString _noteId;
    std::optional<qint64> _folderId;
    QString _content;
    qint64 _revision = 0;
    bool _loading = false;
    std::optional<QString> _loadError;
    bool _locked = false;
    bool _decrypting = false;
    bool _dirty = false;
    bool _writingOutside = false;
    std::optional<NoteEditorKey> _key;
    QString _pushContent;
};

} // namespace kestrine
