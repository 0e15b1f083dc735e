#pragma once

// What the parts of the editor session share: the session's main file (loading, unlocking, the
// recovered text and restores, note_editor_session.cpp), its saves and pushes
// (note_editor_session_saves.cpp) and its side of the note write gate
// (note_editor_session_outside.cpp). Only the session includes this.

#include "features/notes/data/note_write_gate.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <initializer_list>
#include <optional>
#include <utility>

namespace kestrine {

class ProviderContainer;

Q_DECLARE_LOGGING_CATEGORY(lcNoteSession)

// The lane of the note's saves in the session's chain.
inline const QString kNoteSessionChain = QStringLiteral("save");

// Plain text and key of an envelope under the first key that opens it.
std::optional<std::pair<QString, NoteKey>> noteSessionOpenWith(
    const QString& envelope, std::initializer_list<std::optional<NoteKey>> keys);

// Opens an envelope with the password the unlock registry still holds for the note (its salt is
// noted there); a password that no longer opens it is forgotten. None without a password.
QCoro::Task<std::optional<std::pair<QString, NoteKey>>> noteSessionOpenFromRegistry(
    QPointer<ProviderContainer> container, QString noteId, QString envelope);

// Removes the note's recovery file; a failure only costs a question at the next open.
QCoro::Task<> noteSessionDropRecovery(QPointer<ProviderContainer> container, QString noteId);

} // namespace kestrine
