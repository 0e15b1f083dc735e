/*
 * Carries out the reader's actions on a selection or an existing annotation. The editor actions
 * share one path: they fix the passage and the current learner's repository, build an `EditDialog`
 * whose save callback writes through that repository, and hand it to `openEditor` with the place
 * and hooks that let `HeldWork` keep a draft. Highlighting and deleting write directly and report
 * a failure in a snack bar, and ink opens another page. Much of this runs in coroutines that can
 * outlive the page, so they check a `QPointer` to this object after waiting and before touching
 * members.
 */
#include "features/reader/presentation/reader_annotation_actions.h"

#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/providers/provider_container.h"
#include "features/annotations/annotation_providers.h"
#include "features/reader/domain/graded_text.h"
#include "features/reader/presentation/annotation_editor_form.h"
#include "features/reader/presentation/collect_card_form.h"
#include "features/reader/presentation/reader_overlays.h"
#include "features/study/study_providers.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/confirm_delete.h"
#include "shared/widgets/edit_dialog.h"
#include "shared/widgets/overlay_host.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kestrine {

const QString ReaderAnnotationActions::kAddTitle = QStringLiteral("添加批注");
const QString ReaderAnnotationActions::kEditTitle = QStringLiteral("编辑批注");
const QString ReaderAnnotationActions::kCollectTitle = QStringLiteral("收藏词句");
const QString ReaderAnnotationActions::kDeleteQuestion = QStringLiteral("删除这条批注及其高亮？");
const QString ReaderAnnotationActions::kHighlightFailed = QStringLiteral("高亮保存失败，请重试");
const QString ReaderAnnotationActions::kDeleteFailed = QStringLiteral("删除失败，请重试");

namespace {

// The passage under the selection, and where it starts and ends.
struct ReaderPassage {
    QString text;
    qint64 start = 0;
    qint64 end = 0;
};

ReaderPassage readerPassage(const QString& text, const ReaderSelection& selection)
{
    // `end` is exclusive: a selection from 10 to 14 gives the four characters 10 to 13. The
    // callers check `isUsable` against the text first.
    return { text.mid(selection.start, selection.end - selection.start), selection.start, selection.end };
}

// Parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once it is suspended. The same holds for the two helpers below.
QCoro::Task<> readerCreateAnnotation(std::shared_ptr<AnnotationRepository> repository, QString documentId,
    qint64 ownerId, ReaderPassage passage, QString note, AnnotationType type)
{
    // The end offset comes before the start in this call, and both are `qint64`, so swapping them
    // would still compile. The colour is derived from the type, here and in the update, which
    // keeps the two in step.
    QCoro::Task<QString> creating = repository->create(
        annotationColor(type), documentId, passage.end, note, ownerId, passage.text, passage.start, type);
    co_await std::move(creating);
}

QCoro::Task<> readerUpdateAnnotation(
    std::shared_ptr<AnnotationRepository> repository, QString id, QString note, AnnotationType type)
{
    QCoro::Task<> updating = repository->update(id, annotationColor(type), note, type);
    co_await std::move(updating);
}

QCoro::Task<> readerAddCard(std::shared_ptr<StudyRepository> repository, QString documentId, ReaderPassage passage,
    QString answer, QString kind)
{
    QCoro::Task<> adding = repository->addCard(documentId, passage.text, answer, passage.start, kind);
    co_await std::move(adding);
}

using ReaderNoteForm = std::shared_ptr<QPointer<AnnotationEditorForm>>;
using ReaderCardForm = std::shared_ptr<QPointer<CollectCardForm>>;

const QString kReaderHeldNote = QStringLiteral("批注");
const QString kReaderHeldCard = QStringLiteral("收藏的词句卡片");

// The key under which a draft is kept, for example "annotation:doc7:10:14". The same passage gives
// the same key again, and the leading kind separates an annotation draft from a card draft on the
// same passage.
QString readerPassagePlace(const char* kind, const QString& documentId, const ReaderPassage& passage)
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(QString::fromLatin1(kind), documentId, QString::number(passage.start), QString::number(passage.end));
}

// What is typed in an annotation editor and differs from what it opened with.
HeldWork::Hooks readerNoteHooks(ReaderNoteForm form, QString openedWith)
{
    return { .held = [form, openedWith]() -> std::optional<Json> {
                // Nothing is held once the form is gone, while the note is as it was opened, or
                // when it is only white space. Choosing another type without changing the note
                // therefore leaves no draft.
                if (!*form || (*form)->note() == openedWith || (*form)->note().trimmed().isEmpty()) {
                    return std::nullopt;
                }
                // The type is stored as its integer value, so renumbering the enum would change
                // the meaning of drafts already kept.
                return Json { { "note", (*form)->note().toStdString() }, { "type", int((*form)->type()) } };
            },
        .clear =
            [form] {
                if (*form) {
                    (*form)->noteField()->clear();
                }
            },
        .restore =
            [form](const Json& draft) {
                if (!*form) {
                    return;
                }
                (*form)->noteField()->setPlainText(json::readString(draft, "note"));
                const qint64 type = json::readInt(draft, "type");
                // The stored number is compared with the known types instead of being cast,
                // because `chip` throws for a type it does not have. A number that matches none
                // leaves the chosen chip alone. Clicking the chip, rather than setting a value,
                // also updates the form's `_type`.
                for (AnnotationType known : kAnnotationTypes) {
                    if (qint64(known) == type) {
                        (*form)->chip(known)->click();
                    }
                }
            } };
}

// The editor's save: the form's note and type handed to `save`.
EditDialog* readerAnnotationEditor(const QString& title, const QString& note, AnnotationType type, ReaderNoteForm form,
    std::function<QCoro::Task<>(QString, AnnotationType)> save)
{
    // The first callback builds the form and puts it in the shared `form`; the second reads it
    // when the learner saves. The save callback dereferences the pointer without a test, so it
    // relies on the form having been built and still being there.
    return new EditDialog(
        title,
        [form, note, type](EditDialog& dialog) -> QWidget* {
            auto* body = new AnnotationEditorForm(note, type, &dialog);
            *form = body;
            return body;
        },
        [form, save]() -> QCoro::Task<> { return save((*form)->note(), (*form)->type()); });
}

} // namespace

ReaderAnnotationActions::ReaderAnnotationActions(QString documentId, qint64 ownerId, PageContext context, QWidget* host)
    : QObject(host)
    , _documentId(std::move(documentId))
    , _ownerId(ownerId)
    , _context(context)
    , _host(host)
{
    // Without a container there is no learner to watch. The actions that need a repository test
    // for the container themselves.
    if (_context.container) {
        // Its study work is the learner's the reader was told of last.
        _learner = LearnerWatcher(*_context.container, this, [this] { learnerChanged(); });
    }
}

void ReaderAnnotationActions::learnerChanged()
{
    // `HeldWork` is told first, while the form still exists with the typed text in it; closing the
    // editor before that could lose the draft.
    if (_editorHeld) {
        _editorHeld->learnerChanged();
    }
    if (_editor) {
        // Opened on the passage of the learner before: the next learner is shown nothing of it.
        OverlayHost::close(_editor.data(), false);
    }
}

void ReaderAnnotationActions::setBusy(bool busy)
{
    // Emits only on a real change, and after the member is set, so a slot that calls `isBusy()`
    // sees the new value.
    if (_busy != busy) {
        _busy = busy;
        Q_EMIT busyChanged(busy);
    }
}

void ReaderAnnotationActions::add(const QString& text, const ReaderSelection& selection, bool highlightOnly)
{
    // The offsets are checked against this very text before anything is cut from it. A highlight
    // still being saved blocks the editor as well as a second highlight.
    if (!selection.isUsable(text.size()) || _busy || !_context.container) {
        return;
    }
    if (highlightOnly) {
        highlight(text, selection);
        return;
    }
    // Read once, when the editor opens, and captured by the save callback, so the annotation goes
    // to the repository of the learner it was opened for even if `_learner` changes later.
    auto repository = _context.container->read(annotationRepositoryProvider(_learner.key()));
    const ReaderPassage passage = readerPassage(text, selection);
    const QString documentId = _documentId;
    const qint64 owner = _ownerId;
    // An empty holder made before the dialog, because the save callback and the draft hooks need a
    // handle to a form that does not exist yet. The `QPointer` inside turns null when the form is
    // destroyed, which the hooks test for.
    auto form = std::make_shared<QPointer<AnnotationEditorForm>>();
    // The returned task is dropped on purpose-free grounds: a `QCoro::Task` starts running at the
    // call and goes on without its handle.
    openEditor(readerAnnotationEditor(kAddTitle, QString(), AnnotationType::understanding, form,
                   [repository, documentId, owner, passage](QString note, AnnotationType type) {
                       return readerCreateAnnotation(repository, documentId, owner, passage, note, type);
                   }),
        { readerPassagePlace("annotation", documentId, passage), kReaderHeldNote,
            locations::document(documentId).read(passage.start) },
        readerNoteHooks(form, QString()));
}

QCoro::Task<> ReaderAnnotationActions::highlight(QString text, ReaderSelection selection)
{
    // Becomes null if this object is destroyed while the save is awaited. It is a local of the
    // coroutine and so can be read when the members no longer can.
    QPointer<ReaderAnnotationActions> self = this;
    auto repository = _context.container->read(annotationRepositoryProvider(_learner.key()));
    // Set before the first suspension, so a second `add` arriving while the save is under way is
    // refused.
    setBusy(true);
    bool failed = false;
    try {
        QCoro::Task<> saving = readerCreateAnnotation(
            repository, _documentId, _ownerId, readerPassage(text, selection), QString(), AnnotationType::important);
        co_await std::move(saving);
    } catch (...) {
        // Only noted here, so that the one check below, whether the page is still there, serves
        // success and failure alike.
        failed = true;
    }
    // `self` has to be tested first: `_host` is a member and may be read only while this object
    // lives.
    if (!self || !_host) {
        co_return;
    }
    if (failed) {
        readerSnackBar(_context, _host, kHighlightFailed);
    }
    setBusy(false);
}

void ReaderAnnotationActions::edit(const LearningAnnotation& annotation)
{
    if (!_context.container) {
        return;
    }
    auto repository = _context.container->read(annotationRepositoryProvider(_learner.key()));
    // The id is copied for the save callback, since the caller's annotation need not live as long
    // as the editor.
    const QString id = annotation.id;
    auto form = std::make_shared<QPointer<AnnotationEditorForm>>();
    // The hooks get the note the editor opens with, so an untouched note is not taken for a draft.
    // The place is keyed by the annotation's id and not by its offsets, which keeps it apart from
    // the draft of a new annotation on the same passage.
    openEditor(readerAnnotationEditor(kEditTitle, annotation.note, annotation.type, form,
                   [repository, id](QString note, AnnotationType type) {
                       return readerUpdateAnnotation(repository, id, note, type);
                   }),
        { QStringLiteral("annotation-edit:") + id, kReaderHeldNote,
            locations::document(_documentId).read(annotation.startOffset) },
        readerNoteHooks(form, annotation.note));
}

QCoro::Task<> ReaderAnnotationActions::openEditor(EditDialog* dialog, HeldWork::Place place, HeldWork::Hooks hooks)
{
    // The page context's overlay host is preferred; otherwise one is looked up from the page
    // widget.
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(_host);
    if (!host) {
        // The dialog has no host to show it at this point, so it is deleted here instead of
        // leaking.
        delete dialog;
        co_return;
    }
    QPointer<ReaderAnnotationActions> self = this;
    // Started but not yet awaited: waiting here would put off attaching `HeldWork` until the
    // dialog had delivered its result, too late to keep or offer a draft.
    QCoro::Task<std::optional<bool>> shown = EditDialog::open(*host, dialog);
    if (_context.container) {
        // Built with the dialog's form: what is typed there is the learner's the reader was told of.
        _editor = dialog;
        _editorHeld = new HeldWork(_context, dialog, nullptr, _learner, std::move(place), std::move(hooks));
        _editorHeld->offer();
    }
    // No member is used after this wait, so the end of the dialog may come after the end of this
    // object.
    co_await std::move(shown);
}

void ReaderAnnotationActions::remove(const LearningAnnotation& annotation)
{
    confirmRemove(annotation);
}

// Takes the annotation by value, because the reference given to `remove` may be gone by the time
// the learner answers the question.
QCoro::Task<> ReaderAnnotationActions::confirmRemove(LearningAnnotation annotation)
{
    QPointer<ReaderAnnotationActions> self = this;
    QCoro::Task<bool> asking = confirmDelete(_host.data(), kDeleteQuestion);
    const bool confirmed = co_await std::move(asking);
    // The page may have closed while the question was open, so this object and its host are tested
    // again before the repository is read. Declining ends here too, without a message.
    if (!self || !_host || !confirmed || !_context.container) {
        co_return;
    }
    auto repository = _context.container->read(annotationRepositoryProvider(_learner.key()));
    bool failed = false;
    try {
        QCoro::Task<> deleting = repository->deleteAnnotation(annotation.id);
        co_await std::move(deleting);
    } catch (...) {
        failed = true;
    }
    // A successful deletion shows nothing here; only a failure is reported, and only if the page
    // is still there.
    if (self && _host && failed) {
        readerSnackBar(_context, _host, kDeleteFailed);
    }
}

void ReaderAnnotationActions::collect(const QString& text, const ReaderSelection& selection)
{
    if (!selection.isUsable(text.size()) || !_context.container) {
        return;
    }
    auto repository = _context.container->read(studyRepositoryProvider(_learner.key()));
    const ReaderPassage passage = readerPassage(text, selection);
    const QString documentId = _documentId;
    ReaderCardForm form = std::make_shared<QPointer<CollectCardForm>>();
    auto* dialog = new EditDialog(
        kCollectTitle,
        [form, passage](EditDialog& owner) -> QWidget* {
            // The proposed kind is just the initial choice: "apple" opens as a word and "an apple"
            // as a sentence, and the learner can change either in the drop-down.
            auto* body = new CollectCardForm(passage.text, CollectCardForm::proposedKind(passage.text), &owner);
            *form = body;
            return body;
        },
        [form, repository, documentId, passage]() -> QCoro::Task<> {
            return readerAddCard(repository, documentId, passage, (*form)->answer(), (*form)->kind());
        });
    HeldWork::Hooks hooks {
        .held = [form]() -> std::optional<Json> {
            // The answer alone decides whether there is a draft; a changed kind with an empty or
            // blank answer is not kept.
            if (!*form || (*form)->answer().trimmed().isEmpty()) {
                return std::nullopt;
            }
            return Json { { "answer", (*form)->answer().toStdString() }, { "kind", (*form)->kind().toStdString() } };
        },
        .clear =
            [form] {
                if (*form) {
                    (*form)->answerField()->clear();
                }
            },
        .restore =
            [form](const Json& draft) {
                if (*form) {
                    (*form)->answerField()->setPlainText(json::readString(draft, "answer"));
                    // The kind is looked up among the entries, and `findData` gives -1 for a value
                    // that is not there. In that case the kind proposed for the quote stays
                    // selected.
                    const int kind = (*form)->kindBox()->findData(json::readString(draft, "kind"));
                    if (kind >= 0) {
                        (*form)->kindBox()->setCurrentIndex(kind);
                    }
                }
            }
    };
    // The place begins with "card", so a card draft and an annotation draft on the same passage do
    // not replace each other. Its location leads back to the start of the passage.
    openEditor(dialog,
        { readerPassagePlace("card", documentId, passage), kReaderHeldCard,
            locations::document(documentId).read(passage.start) },
        std::move(hooks));
}

void ReaderAnnotationActions::ink(const QString& text, const ReaderSelection& selection)
{
    if (!selection.isUsable(text.size())) {
        return;
    }
    // Only the quote and the start are passed on; the ink page is not given the end offset. No
    // container is needed here, because nothing is saved by this object.
    const ReaderPassage passage = readerPassage(text, selection);
    pushInk(passage.text, passage.start);
}

QCoro::Task<> ReaderAnnotationActions::pushInk(QString quote, qint64 start)
{
    // Without a navigator there is nowhere to push the page, and the action ends silently.
    if (!_context.navigator) {
        co_return;
    }
    QCoro::Task<std::optional<std::any>> pushed
        = _context.navigator->pushView(inkEditorPage(_documentId, quote, start), _host);
    // Whatever the page returns is ignored, and no member is used after the wait.
    co_await std::move(pushed);
}

} // namespace kestrine
