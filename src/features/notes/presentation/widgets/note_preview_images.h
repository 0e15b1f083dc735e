#pragma once

#include "core/session/account_guard.h"
#include "features/notes/presentation/widgets/note_image_painting.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace kestrine {

class ProviderContainer;

// The pictures of one note's preview: each source is loaded once while the note is shown (through
// NoteImageLoader) and its crop size asked of the size cache when a block is cropped. Drawing
// asks for what is known at that moment; `changed` tells when a source got further.
class NotePreviewImages final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotePreviewImages)

public:
    NotePreviewImages(ProviderContainer* container, QObject* parent = nullptr);

    // Forgets every picture when another note is shown.
    void setNoteId(const QString& noteId);
    // The learner an attachment only the service holds is asked for (the guard of the screen's key;
    // none: nobody, and such an attachment reads as missing).
    void setLearner(AccountGuard learner) { _learner = std::move(learner); }
    const QString& noteId() const { return _noteId; }

    // What is known of `source`; starts its load (and, with `needsCropSize`, its size) on first ask.
    NoteImagePicture picture(const QString& source, bool needsCropSize);
    // True while a load or size started here has not finished.
    bool isPending() const { return _pending > 0; }

Q_SIGNALS:
    void changed(const QString& source);
    // Every load started so far has finished.
    void settled();

private:
    struct Entry {
        NoteImagePicture picture;
        bool loading = false;
        bool sizeAsked = false;
    };

    QCoro::Task<> load(QString noteId, QString source);
    QCoro::Task<> determineSize(QString noteId, QString source);
    void finishOne();

    QPointer<ProviderContainer> _container;
    AccountGuard _learner;
    QString _noteId;
    QHash<QString, Entry> _entries;
    int _pending = 0;
};

} // namespace kestrine
