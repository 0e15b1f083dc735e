/*
 * Lists the ink notes of one document and keeps the list in step with two watched providers. A
 * change of the notes runs refresh(), which picks spinner, message or list and lets showNotes()
 * reuse or rebuild the cards; a change of the document only runs locate(), which works out again
 * where each quote stands. Clicks come back from the cards as signals: locating pops the page with
 * the offset, editing pushes the editor, deleting asks first. When the learner changes, both
 * subscriptions are made again for the new key.
 */
#include "features/tablet/presentation/ink_notes_page.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/navigation/navigator.h"
#include "features/documents/document_providers.h"
#include "features/tablet/presentation/ink_note_card.h"
#include "features/tablet/tablet_providers.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/confirm_delete.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kInkNotesTitle = QStringLiteral("手写批注列表");
const QString kInkNotesFailed = QStringLiteral("手写批注加载失败");
const QString kInkNotesEmpty = QStringLiteral("阅读时选择引文，再选择“手写批注”。");
const QString kInkNotesDeleteQuestion = QStringLiteral("删除这条手写批注？");
const QString kInkNotesDeleteFailed = QStringLiteral("删除失败，请重试");

} // namespace

InkNotesPage::InkNotesPage(PageContext context, QString documentId, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _documentId(std::move(documentId))
{
    setObjectName(QStringLiteral("inkNotesPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#inkNotesPage { background: %1; }").arg(AppColors::color(AppColors::kPageBackground).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _bar = new PageAppBar(kInkNotesTitle, _context.navigator, this);
    column->addWidget(_bar);
    auto* body = new QWidget(this);
    _stack = new QStackedLayout(body);
    _loading = new QWidget(body);
    auto* centre = new QVBoxLayout(_loading);
    centre->addWidget(
        new BusySpinner(40, 4, AppColors::color(ColorScheme::light().primary), _loading), 0, Qt::AlignCenter);
    _stack->addWidget(_loading);
    _message = new QLabel(body);
    _message->setTextFormat(Qt::PlainText);
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _stack->addWidget(_message);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    _listView = scroll;
    auto* listBody = new QWidget(scroll);
    listBody->setObjectName(QStringLiteral("inkNotesList"));
    listBody->setStyleSheet(QStringLiteral("#inkNotesList { background: transparent; }"));
    _list = new QVBoxLayout(listBody);
    _list->setContentsMargins(16, 12, 16, 24);
    _list->setSpacing(12);
    // The stretch stays the last item, as cards are inserted by index before it; it keeps a short
    // list at the top.
    _list->addStretch(1);
    scroll->setWidget(listBody);
    _stack->addWidget(scroll);
    column->addWidget(body, 1);

    if (_context.container) {
        // The document and its ink notes of the learner told of last.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            // Subscribes under the new key before reading, so refresh() shows the same learner's
            // notes that later changes will report.
            watchNotes();
            refresh();
        });
        watchNotes();
    }
    // Without a container this returns at once and the stack stays on its first page, the spinner.
    refresh();
}

// Assigning replaces the subscriptions held so far. The document's handler only relocates, since
// new text can move a quote but does not change which notes exist.
void InkNotesPage::watchNotes()
{
    _documentSubscription = _context.container->listen(
        learningDocumentProvider({ _learner.key(), _documentId }), [this](const auto&, const auto&) { locate(); });
    _notesSubscription = _context.container->listen(
        inkNotesProvider({ _learner.key(), _documentId }), [this](const auto&, const auto&) { refresh(); });
}

QString InkNotesPage::state() const
{
    QWidget* current = _stack->currentWidget();
    if (current == _loading) {
        return QStringLiteral("loading");
    }
    if (current == _listView) {
        return QStringLiteral("list");
    }
    // One label serves both the empty and the failed case, so its text tells them apart.
    return _message->text() == kInkNotesEmpty ? QStringLiteral("empty") : QStringLiteral("failed");
}

QString InkNotesPage::message() const
{
    return _message->text();
}

void InkNotesPage::refresh()
{
    if (!_context.container) {
        return;
    }
    const auto notes = _context.container->read(inkNotesProvider({ _learner.key(), _documentId }));
    // A failed read is reported only when no other is running. The cards are left alone, so if the
    // same notes arrive again they are shown without being rebuilt.
    if (notes.hasError() && !notes.isLoading()) {
        _message->setText(kInkNotesFailed);
        _stack->setCurrentWidget(_message);
    } else if (!notes.hasValue()) {
        _stack->setCurrentWidget(_loading);
    } else if (notes.value().empty()) {
        // Also clears the cards: otherwise those of deleted notes would stay behind the message,
        // still subscribed to their previews.
        showNotes({});
        _message->setText(kInkNotesEmpty);
        _stack->setCurrentWidget(_message);
    } else {
        showNotes(notes.value());
        _stack->setCurrentWidget(_listView);
    }
}

// Brings the cards in line with `notes`, in that order. With cards A, B, C and notes C, A, D, card
// B is dropped, C moves to index 0, A to index 1, and D gets a new card at index 2.
void InkNotesPage::showNotes(const std::vector<InkNote>& notes)
{
    if (_hasShown && notes == _shown) {
        return;
    }
    _hasShown = true;
    _shown = notes;
    // Cards of notes that stay unchanged are kept (with their loaded previews); the rest are made anew.
    std::vector<InkNoteCard*> kept;
    for (InkNoteCard* card : _cards) {
        // Compares the whole note, not just its id, so a note that compares unequal after an edit
        // gets a new card, which reads the preview under the new note's key.
        const bool stays = std::find(notes.begin(), notes.end(), card->note()) != notes.end();
        if (!stays) {
            // Deleted from the event loop, because the change may have begun in a click handler of
            // this very card.
            card->deleteLater();
            _list->removeWidget(card);
        } else {
            kept.push_back(card);
        }
    }
    _cards.clear();
    for (size_t i = 0; i < notes.size(); ++i) {
        auto found
            = std::find_if(kept.begin(), kept.end(), [&](InkNoteCard* card) { return card->note() == notes[i]; });
        InkNoteCard* card = nullptr;
        if (found != kept.end()) {
            card = *found;
            // Taken out once used, so that two equal notes never share one card.
            kept.erase(found);
            _list->removeWidget(card);
        } else {
            card = new InkNoteCard(_context.container, notes[i], _learner.key(), _list->parentWidget());
            connect(card, &InkNoteCard::locateRequested, this, [this](qint64 offset) {
                if (_context.navigator) {
                    // The offset is the page's result; whoever opened the page receives it.
                    _context.navigator->pop(offset);
                }
            });
            connect(card, &InkNoteCard::editRequested, this, [this](const InkNote& note) { edit(note); });
            connect(card, &InkNoteCard::deleteRequested, this, [this](const InkNote& note) { remove(note); });
        }
        _list->insertWidget(int(i), card);
        _cards.push_back(card);
    }
    // New cards begin without a position, and kept ones may have been placed against an older
    // document.
    locate();
}

// Resolves each quote against the document as loaded now. Without a document every card loses its
// position, which disables its row. The last argument tells resolveAnchor() whether the text still
// has the version the note was written on.
void InkNotesPage::locate()
{
    std::optional<LearningDocument> document;
    if (_context.container) {
        const auto state = _context.container->read(learningDocumentProvider({ _learner.key(), _documentId }));
        if (state.hasValue()) {
            document = state.value();
        }
    }
    for (InkNoteCard* card : _cards) {
        const InkNote& note = card->note();
        card->setLocated(document ? resolveAnchor(document->content, note.quote, note.startOffset,
                             note.contentVersion == document->contentVersion)
                                  : std::nullopt);
    }
}

// Takes the note by value: the coroutine outlasts the signal, and saving in the editor can replace
// the card that owns the original. Nothing of the page is used after the await, so no check for
// its survival is needed.
QCoro::Task<> InkNotesPage::edit(InkNote note)
{
    if (!_context.navigator) {
        co_return;
    }
    // The list shows the saved note through its stream; the editor's answer is not needed.
    QCoro::Task<std::optional<std::any>> pushed
        = _context.navigator->pushView(inkEditorPage(_documentId, note.quote, note.startOffset, note), this);
    co_await std::move(pushed);
}

// Asks, then deletes. The card is not removed here: showNotes() drops it once the watched list
// arrives without the note. As long as the page lives, removeEnded() is emitted whether the user
// declined, the deletion worked or it failed.
QCoro::Task<> InkNotesPage::remove(InkNote note)
{
    QPointer<InkNotesPage> self(this);
    QCoro::Task<bool> asking = confirmDelete(this, kInkNotesDeleteQuestion);
    const bool confirmed = co_await std::move(asking);
    // The page can be closed while the question is open, so `self` is tested before any member is
    // read.
    if (!self || !confirmed || !_context.container) {
        if (self) {
            Q_EMIT removeEnded();
        }
        co_return;
    }
    bool deleted = true;
    try {
        std::shared_ptr<TabletRepository> repository
            = _context.container->read(tabletRepositoryProvider(_learner.key()));
        QCoro::Task<> deleting = repository->deleteInk(note.id);
        co_await std::move(deleting);
    } catch (...) {
        deleted = false;
    }
    // Checked again, since the deletion is a second wait during which the page may go.
    if (!self) {
        co_return;
    }
    if (!deleted && _context.overlays) {
        _context.overlays->showSnackBar(kInkNotesDeleteFailed);
    }
    Q_EMIT removeEnded();
}

} // namespace kestrine
