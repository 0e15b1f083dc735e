#pragma once

#include "core/session/account_guard.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace kestrine {

class AppDatabase;
class NotesEditorView;
class ProviderContainer;
class NotesLibraryPageState;

// The note an action of the editor column was started for. Rows and files always carry its ids;
// results meant for the editor are applied only while it is still the open note of the same
// opening (`NotesOpenNote::isOpen`), so a note opened meanwhile, or opened away and back, never
// gets them.
struct NotesColumnTarget {
    QString noteId;
    std::optional<qint64> articleId;
    int opening = 0;
};

// Follows the state's open note and counts its openings.
class NotesOpenNote final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesOpenNote)

public:
    explicit NotesOpenNote(NotesLibraryPageState* state, QObject* parent = nullptr);

    NotesLibraryPageState* state() const { return _state; }
    // The open note with its editor view; none without an open note or a view.
    std::optional<NotesColumnTarget> current() const;
    // The editor view of `target` while it is still the open note of the same opening, else null.
    NotesEditorView* editor(const NotesColumnTarget& target) const;
    bool isOpen(const NotesColumnTarget& target) const { return editor(target) != nullptr; }

private:
    void onChanged();

    QPointer<NotesLibraryPageState> _state;
    std::optional<QString> _noteId;
    int _opening = 0;
};

// The editor view shows a locked note, or none loaded: nothing may change it.
bool notesEditorRefusesWrites(const NotesEditorView* editor);
// The check an action of the toolbar makes before it starts: true when `editor` refuses writes. Only
// a locked note says so ("此文章已加密，请先解锁" at `anchor`); a note still loading, or one that
// failed to load, stops quietly.
bool notesRefusesToolbarWrite(const NotesEditorView* editor, const QWidget* anchor);

// The user id column of the note's row (`articleId`, when it has one): what service work on a note
// of the column asks its guard about (`AccountGuard::forRow`, `uploadsForRow`). None for a note
// without a row.
QCoro::Task<std::optional<QString>> notesTargetUserId(std::shared_ptr<AppDatabase> db, std::optional<qint64> articleId);

// The attachment lists of `target`'s note read again: the local one by note id and the article's,
// as every learner's screen reads it (the lists of the service's attachments are few: one a shown
// note).
void notesInvalidateAttachments(ProviderContainer* container, const NotesColumnTarget& target);

} // namespace kestrine
