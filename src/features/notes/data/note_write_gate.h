#pragma once

#include "core/async/keyed_async_lock.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// Orders the writes of one note file. Every writer takes the note's lane; an outside write (the
// title edit, lock, unlock) also raises the note's revision. An editor remembers the revision it
// loaded and writes its text only while the revision is still that one, so a save prepared before
// an outside write is never written after it.
class NoteWriteGate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteWriteGate)

public:
    explicit NoteWriteGate(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    qint64 revision(const QString& noteId) const { return _revisions.value(noteId, 0); }
    QCoro::Task<KeyedAsyncLock::Guard> acquire(QString noteId) { return _lanes.acquire(std::move(noteId)); }
    // Raises the revision; call it holding the note's lane, before writing.
    void raise(const QString& noteId)
    {
        _revisions[noteId] = revision(noteId) + 1;
        emit revised(noteId);
    }

Q_SIGNALS:
    void revised(const QString& noteId);

private:
    KeyedAsyncLock _lanes;
    QHash<QString, qint64> _revisions;
};

} // namespace kestrine
