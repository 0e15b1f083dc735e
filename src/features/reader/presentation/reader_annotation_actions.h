#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/annotations/domain/learning_annotation.h"
#include "features/reader/domain/reader_selection.h"
#include "shared/held_work/held_work.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kestrine {

class EditDialog;

// What the reader does with a selection and with the learner's annotations: highlight, annotate,
// edit, delete, collect into a study card, write an ink note. Each action takes the text and the
// selection as they are when it starts; a later change of the selection does not touch it. An
// editor (an annotation, a card) is the learner's it was opened for: when another learner uses the
// application, what was typed in it is kept as that learner's draft (`HeldWork`) and the editor
// closes; opening the same editor again offers the draft back.
class ReaderAnnotationActions final : public QObject {
    Q_OBJECT
public:
    static const QString kAddTitle;
    static const QString kEditTitle;
    static const QString kCollectTitle;
    static const QString kDeleteQuestion;
    static const QString kHighlightFailed;
    static const QString kDeleteFailed;

    // `ownerId` is the owner the reader's reading store works for; `host` is the page.
    ReaderAnnotationActions(QString documentId, qint64 ownerId, PageContext context, QWidget* host);
    Q_DISABLE_COPY_MOVE(ReaderAnnotationActions)

    // True while a highlight is being saved; adding does nothing meanwhile.
    bool isBusy() const { return _busy; }

    // Highlights the selection (type "important", no note), or opens the editor to annotate it.
    void add(const QString& text, const ReaderSelection& selection, bool highlightOnly);
    void edit(const LearningAnnotation& annotation);
    void remove(const LearningAnnotation& annotation);
    void collect(const QString& text, const ReaderSelection& selection);
    void ink(const QString& text, const ReaderSelection& selection);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    QCoro::Task<> highlight(QString quote, ReaderSelection selection);
    QCoro::Task<> openEditor(EditDialog* dialog, HeldWork::Place place, HeldWork::Hooks hooks);
    void learnerChanged();
    QCoro::Task<> confirmRemove(LearningAnnotation annotation);
    QCoro::Task<> pushInk(QString quote, qint64 start);
    void setBusy(bool busy);

    QString _documentId;
    qint64 _ownerId;
    PageContext _context;
    LearnerWatcher _learner;
    QPointer<QWidget> _host;
    bool _busy = false;
    // The editor open now, and what keeps what is typed in it.
    QPointer<EditDialog> _editor;
    QPointer<HeldWork> _editorHeld;
};

} // namespace kestrine
