/*
 * Edits a note as one plain string and uses the QTextEdit document as a drawing of it. Positions
 * come in three kinds, the document's, the displayed text's and the note's: `_breaks` turns the
 * first into the second, `_map` the second into the third, and setting a cursor goes the same way
 * back. A key, paste or input method commit becomes a displayed range, then a change of
 * `_noteText`, which is recorded, drawn and announced. The order counts: the history copies from
 * the old text, while the cursor needs the updated map and breaks. `_restyling` mutes the cursor
 * signal while the document changes, and `_documentStale` puts document work off until the field
 * shows.
 */
#include "features/notes/presentation/editor/note_edit_field.h"

#include "core/text/shown_breaks.h"
#include "features/notes/presentation/editor/note_editor_style.h"
#include "features/notes/presentation/editor/note_marker_card_object.h"
#include "shared/widgets/caret_block_cache.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

namespace editor_style = note_editor_style;

const QString kNoteEditFieldHint = QStringLiteral("使用 Markdown 格式编写笔记...");
constexpr size_t kNoteEditHistoryLimit = 200;

// A plain run gets the empty format and so shows in the document's default font. A card's format
// is built from its title and body, because the character inserted for it is the same for every
// card.
QTextCharFormat noteEditRunFormat(const NoteDisplayRun& run)
{
    QTextCharFormat format;
    switch (run.kind) {
    case NoteDisplayRun::Kind::Plain:
        break;
    case NoteDisplayRun::Kind::Span:
        format = editor_style::spanFormat(run.markerType);
        break;
    case NoteDisplayRun::Kind::Annotation:
        format.setBackground(QColor::fromRgba(editor_style::kAnnotationGround));
        format.setFontUnderline(true);
        format.setUnderlineColor(QColor::fromRgba(editor_style::kAnnotationUnderline));
        break;
    case NoteDisplayRun::Kind::Card:
        format = NoteMarkerCardObject::format(run.title, run.body);
        break;
    }
    return format;
}

// The displayed position where Qt's word movement from `at` ends in `display`: back to the start of
// the word before it, or on past the word after it; over a paragraph break at a paragraph's edge.
// Qt's own movement in the document stops at every shown break and cut. The words are found in a
// stretch around `at` that grows until it holds the word, so a key costs about the word.
int noteWordBoundary(const QString& display, int at, bool back)
{
    const qsizetype size = display.size();
    if (back ? at <= 0 : at >= size) {
        return at;
    }
    // At a paragraph's edge the movement covers the break alone. With two letters, a break and two
    // letters, going back from 3 gives 2, and going forward from 2 gives 3.
    if (startsShownBlock(display[back ? at - 1 : at])) {
        return back ? at - 1 : at + 1;
    }
    // What is read past the word's end, for the rules that look at the next characters.
    constexpr qsizetype kContext = 64;
    // The stretch reaches 256 characters in the direction of the movement, then 1024, 4096 and so
    // on. Going back from 1000 inside a long paragraph, the first try reads from 744 to at most
    // 1064.
    for (qsizetype reach = 256;; reach *= 4) {
        qsizetype from = std::max<qsizetype>(0, at - (back ? reach : kContext));
        qsizetype to = std::min(size, at + (back ? kContext : reach));
        bool fromEdge = from == 0;
        bool toEdge = to == size;
        // The stretch is cut at the nearest paragraph break on either side. An end cut this way
        // counts as a true edge, since no word goes on past it.
        for (qsizetype i = at; i > from; --i) {
            if (startsShownBlock(display[i - 1])) {
                from = i;
                fromEdge = true;
                break;
            }
        }
        for (qsizetype i = at; i < to; ++i) {
            if (startsShownBlock(display[i])) {
                to = i;
                toEdge = true;
                break;
            }
        }
        const QTextLayout words(display.sliced(from, to - from));
        const int offset = int(at - from);
        const int found = back ? words.previousCursorPosition(offset, QTextLayout::SkipWords)
                               : words.nextCursorPosition(offset, QTextLayout::SkipWords);
        // A result at the stretch's far end counts only when that end is a true edge, because the
        // word may go on beyond it. With a 300 letter word before the caret, the first reach of
        // 256 ends at offset 0 inside the word, so the loop tries again with 1024. It ends at the
        // latest when the stretch meets the edge of the paragraph or the text.
        if (back ? found > 0 || fromEdge : found < to - from || toEdge) {
            return int(from + found);
        }
    }
}

// How much of the note's paragraph the input method sees on each side of the caret: what one shown
// block holds, as it saw before.
constexpr qsizetype kNoteSurroundingReach = kLongestShownBlock / 2;

} // namespace

NoteEditField::NoteEditField(QWidget* parent)
    : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setAcceptDrops(false);
    setTabChangesFocus(false);
    setPlaceholderText(kNoteEditFieldHint);
    setCursorWidth(editor_style::kCursorWidth);
    setLineWrapMode(QTextEdit::WidgetWidth);
    keepCaretBlockShaped(this);
    // Without the focus the selection is not drawn, so a kept selection shows in its own colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    setPalette(palette);
    // Qt's undo would step through the document, which holds shown breaks and card characters that
    // the note does not have. The field's own steps in `_undo` and `_redo` are in note text
    // instead.
    document()->setUndoRedoEnabled(false);
    document()->setDocumentMargin(0);
    // A fixed direction: with the automatic one the layout reads every paragraph after an edit to
    // find its direction again, on every key.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);
    // The document's layout has to know the card object type to measure and draw cards, so it is
    // registered before a note's text can go in.
    NoteMarkerCardObject::registerOn(document());
    setFontSize(_fontSize);
    // Replacing part of the document moves Qt's cursor through places that mean nothing in the
    // note, so its signal is passed on only outside such work.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
        if (!_restyling) {
            emit noteCursorChanged();
        }
    });
}

// The font takes a whole pixel size while the line height keeps the exact one: 15.4 gives a 15
// pixel font, but lines of the height factor times 15.4. `paintEvent` uses the same unrounded
// product, so the rules keep step with the lines.
void NoteEditField::setFontSize(double size)
{
    _fontSize = size;
    QFont font = document()->defaultFont();
    font.setPixelSize(int(std::lround(size)));
    document()->setDefaultFont(font);
    applyBlockFormat();
    viewport()->update();
}

void NoteEditField::applyBlockFormat()
{
    // The earlier value is put back rather than false, because `rebuildDocument` calls this while
    // it is muted itself and must stay so afterwards.
    const bool wasRestyling = std::exchange(_restyling, true);
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // A minimum height, so that a line holding something taller, such as a card, can still grow.
    format.setLineHeight(editor_style::kLineHeightFactor * _fontSize, QTextBlockFormat::MinimumHeight);
    cursor.mergeBlockFormat(format);
    _restyling = wasRestyling;
}

// The breaks are worked out from the map's displayed text, so the map comes first and the document
// last. The text is taken as a new note: nothing goes into the history and `noteEdited` is not
// emitted.
void NoteEditField::setNoteText(const QString& text)
{
    _noteText = text;
    _map = NoteDisplayMap::build(text);
    _breaks = NoteShownBreaks::of(_map.displayText());
    _undo.clear();
    _redo.clear();
    _typingRun = false;
    _cursorValid = false;
    _staleCursor = {};
    // Hidden in a window that shows (behind the preview); a field on its own builds at once.
    _documentStale = window()->isVisible() && !isVisible();
    if (!_documentStale) {
        rebuildDocument();
    }
    updateFrozen();
}

void NoteEditField::showEvent(QShowEvent* event)
{
    // The flag is cleared first, because `setNoteCursor` and `updateFrozen` do no document work
    // while it is set. A cursor set while the field was hidden is placed now; if there was none,
    // the stale cursor is invalid and the field stays without one.
    if (_documentStale) {
        _documentStale = false;
        rebuildDocument();
        setNoteCursor(_staleCursor);
        updateFrozen();
    }
    QTextEdit::showEvent(event);
}

void NoteEditField::rebuildDocument()
{
    const bool wasRestyling = std::exchange(_restyling, true);
    // Qt lays out a text it is given in one piece in one step, and a document whose page size comes
    // back a part at a time (the view first, the rest a step of the event loop at a time): the text
    // goes in while the document has no page size.
    QTextDocument* doc = document();
    const QSizeF pageSize = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
    doc->clear();
    // Clearing leaves one fresh block without the line height, so it is set again before the text
    // goes in.
    applyBlockFormat();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    insertRuns(cursor, _map, 0, int(_map.displayText().size()));
    cursor.endEditBlock();
    doc->setPageSize(pageSize);
    _restyling = wasRestyling;
}

// Inserts displayed [from, to) of `map` at `cursor`, cutting the runs at both ends. With runs 0 to
// 10 and 10 to 14, the range 6 to 12 goes in as 6 to 10 in the first format and 10 to 12 in the
// second. `_breaks` must already match the map's text, since it supplies the text to show.
void NoteEditField::insertRuns(QTextCursor& cursor, const NoteDisplayMap& map, int from, int to)
{
    const int first = map.runIndexAtDisplay(from);
    if (from >= to || first < 0) {
        return;
    }
    const QString& display = map.displayText();
    const auto& runs = map.runs();
    for (size_t index = size_t(first); index < runs.size(); ++index) {
        const NoteDisplayRun& run = runs[index];
        if (run.displayStart >= to) {
            break;
        }
        const int start = std::max(from, run.displayStart);
        const int end = std::min(to, run.displayEnd());
        const QTextCharFormat format = noteEditRunFormat(run);
        if (run.kind == NoteDisplayRun::Kind::Card) {
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        } else {
            insertShownText(cursor, _breaks.shown(display, start, end), format);
        }
    }
}

// `_noteText` must already hold the new text, while `change` tells where it differs from the one
// the map was built for. The map is updated first, as the breaks need both its new displayed text
// and the displayed range it reports.
void NoteEditField::restyle(NoteTextChange change)
{
    const bool wasRestyling = std::exchange(_restyling, true);
    const NoteDisplayChange displayed = _map.update(_noteText, change);
    // A change that leaves both displayed ranges empty has nothing to redraw; the map is up to
    // date all the same.
    if (displayed.oldEnd > displayed.start || displayed.newEnd > displayed.start) {
        const NoteShownBreaks::Change shown
            = _breaks.update(_map.displayText(), displayed.start, displayed.oldEnd, displayed.newEnd);
        if (_documentStale) {
            // Built whole when the field shows.
            _restyling = wasRestyling;
            return;
        }
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        // These two positions belong to the document as it still is, before the removal, whereas
        // `from` and `newTo` below are positions in the new displayed text. Removing the selection
        // leaves the cursor at its start, where the new runs go in.
        cursor.setPosition(shown.documentFrom);
        cursor.setPosition(shown.documentTo, QTextCursor::KeepAnchor);
        if (cursor.hasSelection()) {
            cursor.removeSelectedText();
        }
        insertRuns(cursor, _map, shown.from, shown.newTo);
        cursor.endEditBlock();
    }
    _restyling = wasRestyling;
}

void NoteEditField::applyNoteEdit(const QString& text, NoteCursor cursor)
{
    _typingRun = false;
    commit(text, noteTextChangeBetween(_noteText, text), cursor, false);
}

void NoteEditField::adoptNoteText(const QString& text)
{
    // Without this an unchanged text would add an empty step to the history and drop the redo
    // steps.
    if (text == _noteText) {
        return;
    }
    const NoteTextChange change = noteTextChangeBetween(_noteText, text);
    // Moves a note position along with the change. If 5 characters at 2 become 8, position 2
    // stays, 7 becomes 10, and 4, inside the replaced stretch, goes to the end of the new text,
    // also 10.
    const auto shifted = [&change](int position) {
        if (position <= change.start) {
            return position;
        }
        if (position >= change.start + change.removed) {
            return position + change.inserted - change.removed;
        }
        return change.start + change.inserted;
    };
    // Read before `restyle`, because the cursor is worked out through the map and breaks of the
    // old text.
    const NoteCursor before = noteCursor();
    _typingRun = false;
    record(change, false);
    _noteText = text;
    restyle(change);
    if (before.isValid()) {
        setNoteCursor({ shifted(before.base), shifted(before.extent) });
    }
    if (_frozenRange) {
        _frozenRange = std::make_pair(shifted(_frozenRange->first), shifted(_frozenRange->second));
    }
    updateFrozen();
}

// The one path for edits made in the field. `record` has to run while `_noteText` is still the old
// text, `restyle` after it is the new one, and the cursor is set last because it goes through the
// updated map.
void NoteEditField::commit(const QString& text, NoteTextChange change, NoteCursor cursor, bool typing)
{
    record(change, typing);
    _noteText = text;
    restyle(change);
    setNoteCursor(cursor);
    updateFrozen();
    emit noteEdited(_noteText);
    // Sent outright, since Qt's own signal does not come when the caret's position number stays
    // the same, as after deleting forward.
    emit noteCursorChanged();
}

// Pushes the step that would reverse `change`, so it must be called before `_noteText` is
// replaced. Changing "cat" at 4 into "horse" stores start 4, length 5 and the text "cat".
void NoteEditField::record(NoteTextChange change, bool typing)
{
    const QStringView current(_noteText);
    if (typing && _typingRun && !_undo.empty()) {
        // The typing run grows: the step now covers both stretches and what lay between them.
        HistoryStep& step = _undo.back();
        // Typing at 5 after a step with start 4, length 1 and no text gives low 4 and high 5, so
        // the step grows to length 2. Typing at 9 instead takes in the 4 characters between:
        // length 6, with those 4 as the text to put back. The cursor stays the one from before the
        // first key, so one undo returns there.
        const int low = std::min(step.start, change.start);
        const int stepEnd = step.start + step.length;
        const int high = std::max(stepEnd, change.start + change.removed);
        QString text;
        text.reserve(step.text.size() + (high - low - step.length));
        text.append(current.sliced(low, step.start - low));
        text.append(step.text);
        text.append(current.sliced(stepEnd, high - stepEnd));
        step = { low, high - low + change.inserted - change.removed, std::move(text), step.cursor };
    } else {
        _undo.push_back(
            { change.start, change.inserted, current.sliced(change.start, change.removed).toString(), noteCursor() });
        // The 201st step pushes out the oldest one.
        if (_undo.size() > kNoteEditHistoryLimit) {
            _undo.erase(_undo.begin());
        }
    }
    _typingRun = typing;
    // The redo steps hold positions in a text that this change replaces, so they no longer apply.
    _redo.clear();
}

void NoteEditField::undoEdit()
{
    stepHistory(_undo, _redo);
}

void NoteEditField::redoEdit()
{
    stepHistory(_redo, _undo);
}

// Undo and redo are the same move with the stacks swapped. Undoing start 4, length 5, "cat" on
// "the horse" gives "the cat" and pushes start 4, length 3, "horse" onto the other stack. `record`
// is not used, as it would clear the redo steps.
void NoteEditField::stepHistory(std::vector<HistoryStep>& from, std::vector<HistoryStep>& to)
{
    if (from.empty()) {
        return;
    }
    HistoryStep step = std::move(from.back());
    from.pop_back();
    // The opposite step is built first, since it copies the text about to be replaced and the
    // cursor as it stands now.
    to.push_back({ step.start, int(step.text.size()), _noteText.mid(step.start, step.length), noteCursor() });
    _typingRun = false;
    const NoteTextChange change { step.start, step.length, int(step.text.size()) };
    _noteText.replace(step.start, step.length, step.text);
    restyle(change);
    // A step recorded while there was no valid cursor puts the caret at the end of the text.
    setNoteCursor(step.cursor.isValid() ? step.cursor : NoteCursor::collapsed(int(_noteText.size())));
    updateFrozen();
    emit noteEdited(_noteText);
}

NoteCursor NoteEditField::noteCursor() const
{
    if (!_cursorValid) {
        return {};
    }
    if (_documentStale) {
        return _staleCursor;
    }
    const QTextCursor cursor = textCursor();
    return { _map.toNote(_breaks.toDisplay(cursor.anchor())), _map.toNote(_breaks.toDisplay(cursor.position())) };
}

// An invalid cursor only clears the flag, and Qt's caret stays where it is. The base becomes the
// anchor and the extent the moving end, so a selection made backwards stays backwards.
void NoteEditField::setNoteCursor(NoteCursor cursor)
{
    if (!cursor.isValid()) {
        _cursorValid = false;
        return;
    }
    _cursorValid = true;
    if (_documentStale) {
        _staleCursor = cursor;
        return;
    }
    QTextCursor moved(document());
    moved.setPosition(_breaks.caret(_map.toDisplay(cursor.base)));
    moved.setPosition(_breaks.caret(_map.toDisplay(cursor.extent)), QTextCursor::KeepAnchor);
    setTextCursor(moved);
}

void NoteEditField::replaceDisplayed(int start, int end, const QString& text)
{
    // Only a single character put in without a selection joins a typing run. A line break, a
    // deletion or a character of two UTF-16 units, such as most emoji, gets a step of its own.
    const bool typing = start == end && text.size() == 1 && text != QStringLiteral("\n");
    const NoteTextEdit edit = _map.editFor(start, end);
    const auto [next, caret] = applyNoteTextEdit(_noteText, edit, text);
    commit(next, noteTextChangeOf(edit, int(text.size())), NoteCursor::collapsed(caret), typing);
}

// Moves a copy of the cursor, so the caret on screen stays put until the edit is committed. Qt's
// character step keeps a surrogate pair whole.
void NoteEditField::deleteByMove(int move)
{
    QTextCursor cursor = textCursor();
    const int from = _breaks.toDisplay(cursor.position());
    // Over shown breaks to the next displayed character.
    int to = from;
    while (to == from) {
        const int before = cursor.position();
        cursor.movePosition(move < 0 ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter);
        // At either end of the document the cursor no longer moves, and without this check the
        // loop would not end.
        if (cursor.position() == before) {
            break;
        }
        to = _breaks.toDisplay(cursor.position());
    }
    if (to != from) {
        _typingRun = false;
        replaceDisplayed(std::min(from, to), std::max(from, to), QString());
    }
}

void NoteEditField::deleteWord(bool back)
{
    const QTextCursor cursor = textCursor();
    _typingRun = false;
    if (cursor.hasSelection()) {
        replaceDisplayed(
            _breaks.toDisplay(cursor.selectionStart()), _breaks.toDisplay(cursor.selectionEnd()), QString());
        return;
    }
    const int at = _breaks.toDisplay(cursor.position());
    const int to = noteWordBoundary(_map.displayText(), at, back);
    if (to != at) {
        replaceDisplayed(std::min(at, to), std::max(at, to), QString());
    }
}

// Editing keys are answered here and not passed to QTextEdit, which would change the document
// behind the note text's back. Navigation and other keys go on to Qt.
void NoteEditField::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly()) {
        QTextEdit::keyPressEvent(event);
        return;
    }
    _cursorValid = true;
    const QTextCursor cursor = textCursor();
    // Without a selection both ends are the caret, so the same call inserts there.
    const auto replaceSelection = [&](const QString& text) {
        replaceDisplayed(_breaks.toDisplay(cursor.selectionStart()), _breaks.toDisplay(cursor.selectionEnd()), text);
    };
    if (event == QKeySequence::Undo) {
        undoEdit();
    } else if (event == QKeySequence::Redo) {
        redoEdit();
    } else if (event == QKeySequence::Cut) {
        if (cursor.hasSelection()) {
            // The copy comes first, because the replacement takes the selection away.
            copy();
            _typingRun = false;
            replaceSelection(QString());
        }
    } else if (event == QKeySequence::Paste) {
        // Qt's paste comes back through `insertFromMimeData`, which edits the note text.
        paste();
    } else if (event == QKeySequence::DeleteStartOfWord || event == QKeySequence::DeleteEndOfWord) {
        // Before the plain keys: Ctrl+Backspace is a Backspace too.
        deleteWord(event == QKeySequence::DeleteStartOfWord);
    } else if (event->key() == Qt::Key_Backspace || event == QKeySequence::Delete) {
        if (cursor.hasSelection()) {
            _typingRun = false;
            replaceSelection(QString());
        } else {
            deleteByMove(event->key() == Qt::Key_Backspace ? -1 : 1);
        }
    } else if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        replaceSelection(QStringLiteral("\n"));
    } else if (event->key() == Qt::Key_Tab && !(event->modifiers() & ~Qt::KeypadModifier)) {
        replaceSelection(QStringLiteral("\t"));
    } else {
        const QString text = event->text();
        const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() != 0x7F;
        });
        if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            replaceSelection(text);
        } else {
            // A key handed to Qt may move the caret, so it ends the typing run. Qt decides whether
            // to accept the event, and `before` lets the correction tell which way the caret went.
            _typingRun = false;
            const int before = textCursor().position();
            QTextEdit::keyPressEvent(event);
            keepCaretOffBreaks(before);
            return;
        }
    }
    event->accept();
}

void NoteEditField::inputMethodEvent(QInputMethodEvent* event)
{
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    // Only committed text changes the note. The base class is not called, since it would put the
    // text straight into the document. A commit starts a new step even in the middle of typing.
    if (!event->commitString().isEmpty()) {
        _cursorValid = true;
        const QTextCursor cursor = textCursor();
        _typingRun = false;
        replaceDisplayed(_breaks.toDisplay(cursor.selectionStart()), _breaks.toDisplay(cursor.selectionEnd()),
            event->commitString());
    }
    event->accept();
}

QVariant NoteEditField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImAbsolutePosition:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        break;
    default:
        return QTextEdit::inputMethodQuery(query);
    }
    const QTextCursor cursor = textCursor();
    // The answers below share one stretch, so they agree with each other. For a paragraph starting
    // at 100 with the caret at 130 and the anchor at 120, the cursor position is 30, the anchor
    // position 20 and the absolute position 130.
    const int caret = _map.toNote(_breaks.toDisplay(cursor.position()));
    const int anchor = _map.toNote(_breaks.toDisplay(cursor.anchor()));
    const QStringView text(_noteText);
    const auto paragraphEnd = [](QChar c) { return startsShownBlock(c); };
    // The caret's paragraph of the note, as far as the reach goes on either side, never splitting a
    // surrogate pair.
    qsizetype from = caret;
    while (from > 0 && caret - from < kNoteSurroundingReach && !paragraphEnd(text[from - 1])) {
        --from;
    }
    // When the reach ends in the middle of a pair, the half inside is given up, which makes the
    // stretch one unit shorter. The other end does the same.
    if (from < caret && text[from].isLowSurrogate()) {
        ++from;
    }
    qsizetype to = caret;
    while (to < text.size() && to - caret < kNoteSurroundingReach && !paragraphEnd(text[to])) {
        ++to;
    }
    if (to > caret && text[to - 1].isHighSurrogate()) {
        --to;
    }
    switch (query) {
    case Qt::ImSurroundingText:
        return text.sliced(from, to - from).toString();
    case Qt::ImCursorPosition:
        return int(caret - from);
    case Qt::ImAnchorPosition:
        return int(anchor - from);
    case Qt::ImAbsolutePosition:
        return caret;
    case Qt::ImCurrentSelection:
        // The selection is given whole, even where it goes beyond the stretch around the caret.
        return text.sliced(std::min(caret, anchor), std::abs(caret - anchor)).toString();
    case Qt::ImTextBeforeCursor:
        return text.sliced(from, caret - from).toString();
    default:
        return text.sliced(caret, to - caret).toString();
    }
}

bool NoteEditField::canInsertFromMimeData(const QMimeData* source) const
{
    return source && source->hasText();
}

// Replaces the selection with the plain text, as the start of a new history step.
void NoteEditField::insertFromMimeData(const QMimeData* source)
{
    if (isReadOnly() || !source || !source->hasText()) {
        return;
    }
    _cursorValid = true;
    _typingRun = false;
    const QTextCursor cursor = textCursor();
    replaceDisplayed(
        _breaks.toDisplay(cursor.selectionStart()), _breaks.toDisplay(cursor.selectionEnd()), source->text());
}

QMimeData* NoteEditField::createMimeDataFromSelection() const
{
    // The note text of the selection, so anchors and cards copy as the text they stand for.
    const QTextCursor cursor = textCursor();
    // These are the note stretches that deleting the selection would take out, so a cut puts on
    // the clipboard what it removes.
    const NoteTextEdit edit
        = _map.editFor(_breaks.toDisplay(cursor.selectionStart()), _breaks.toDisplay(cursor.selectionEnd()));
    QString text;
    for (const auto& [start, end] : edit.removals) {
        text += _noteText.mid(start, end - start);
    }
    auto* data = new QMimeData();
    data->setText(text);
    return data;
}

// Gives the card's place in viewport coordinates, so it changes with scrolling. The result is
// empty when no card is at the position or its block has no laid out lines yet.
QRectF NoteEditField::cardRect(int displayPosition) const
{
    const NoteDisplayRun* run = _map.runAtDisplay(displayPosition);
    if (!run || run->kind != NoteDisplayRun::Kind::Card) {
        return {};
    }
    QTextDocument* doc = document();
    const int position = _breaks.character(displayPosition);
    const QTextBlock block = doc->findBlock(position);
    QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) {
        return {};
    }
    const int offset = position - block.position();
    const QTextLine line = layout->lineForTextPosition(offset);
    const QRectF blockRect = doc->documentLayout()->blockBoundingRect(block);
    const QTextCharFormat format = NoteMarkerCardObject::format(run->title, run->body);
    // The layout returns a plain object interface that is not a QObject by type, so it is cast
    // across to QObject before the checked Qt cast.
    auto* handler = qobject_cast<NoteMarkerCardObject*>(
        dynamic_cast<QObject*>(doc->documentLayout()->handlerForObject(NoteMarkerCardObject::kObjectType)));
    const QSizeF size = handler ? handler->intrinsicSize(doc, position, format) : QSizeF();
    const QPointF origin(blockRect.left() + line.cursorToX(offset) - horizontalScrollBar()->value(),
        blockRect.top() + line.y() - verticalScrollBar()->value());
    return QRectF(origin, size);
}

QRectF NoteEditField::cardCloseRect(int displayPosition) const
{
    const QRectF rect = cardRect(displayPosition);
    return rect.isEmpty() ? QRectF() : NoteMarkerCardObject::closeRect(rect);
}

int NoteEditField::cardAt(QPoint viewportPoint) const
{
    const QPointF content(
        viewportPoint.x() + horizontalScrollBar()->value(), viewportPoint.y() + verticalScrollBar()->value());
    // The hit is the nearest caret position, which for a point in a card's right half lies after
    // the card. For a card at 7 that gives 8, so the position before the hit is tried too.
    const int hit = _breaks.toDisplay(document()->documentLayout()->hitTest(content, Qt::FuzzyHit));
    for (const int position : { hit, hit - 1 }) {
        if (position >= 0 && cardCloseRect(position).contains(viewportPoint)) {
            return position;
        }
    }
    return -1;
}

void NoteEditField::mousePressEvent(QMouseEvent* event)
{
    _cursorValid = true;
    _typingRun = false;
    // A press on a close control is held until the release, and Qt does not see it, so the caret
    // does not move.
    _pressedCard = event->button() == Qt::LeftButton ? cardAt(event->position().toPoint()) : -1;
    if (_pressedCard >= 0) {
        event->accept();
        return;
    }
    QTextEdit::mousePressEvent(event);
    keepCaretOffBreaks(-1);
}

void NoteEditField::mouseReleaseEvent(QMouseEvent* event)
{
    if (_pressedCard >= 0) {
        // The press is forgotten whatever follows, and it counts only if the button comes up over
        // the same control. The field then asks for the deletion by signal and leaves the note
        // text alone.
        const int pressed = std::exchange(_pressedCard, -1);
        if (cardAt(event->position().toPoint()) == pressed && !isReadOnly()) {
            if (const NoteDisplayRun* run = _map.runAtDisplay(pressed)) {
                emit markerDeleteRequested(run->noteStart, run->noteEnd, run->markerNumber);
            }
        }
        event->accept();
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
    keepCaretOffBreaks(-1);
}

// The range is kept while `frozen` is off too, so `adoptNoteText` can go on moving it with the
// text.
void NoteEditField::setFrozenSelection(bool frozen, std::optional<std::pair<int, int>> range)
{
    _frozen = frozen;
    _frozenRange = range;
    updateFrozen();
}

void NoteEditField::updateFrozen()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (_documentStale) {
        return;
    }
    if (_frozen && _frozenRange) {
        const int size = int(_noteText.size());
        // Edits through `commit` do not move the range, so it may reach past a shortened text: 5
        // to 20 in a text of 12 becomes 5 to 12. An empty result draws nothing, and setting the
        // empty list removes the earlier drawing.
        const int start = std::clamp(_frozenRange->first, 0, size);
        const int end = std::clamp(_frozenRange->second, 0, size);
        const auto [from, to] = _map.toDisplayRange(std::min(start, end), std::max(start, end));
        if (from < to) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(document());
            selection.cursor.setPosition(_breaks.caret(from));
            selection.cursor.setPosition(_breaks.caret(to), QTextCursor::KeepAnchor);
            selection.format.setBackground(QColor::fromRgba(editor_style::kFrozenSelection));
            selections.push_back(selection);
        }
    }
    setExtraSelections(selections);
}

void NoteEditField::keepCaretOffBreaks(int before)
{
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    if (!_breaks.beforeBreak(position)) {
        return;
    }
    // Right before a shown break is where the caret after it also shows: it goes on past the break,
    // unless it came from there (one step back), when it goes on past the character before.
    const bool back = before == position + 1 && position > 0;
    const bool keep = cursor.hasSelection();
    cursor.setPosition(back ? position - 1 : position + 1, keep ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    // Muted, so this correction sends no cursor signal of its own.
    const bool restyling = std::exchange(_restyling, true);
    setTextCursor(cursor);
    _restyling = restyling;
}

void NoteEditField::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    const double lineHeight = editor_style::kLineHeightFactor * _fontSize;
    // The text's height as the scroll bar knows it: the document's own size would lay all of a long
    // note out in this one paint, where Qt lays it out a part at a time.
    const double height = verticalScrollBar()->maximum() + viewport()->height();
    if (height <= 0 || lineHeight <= 0) {
        return;
    }
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(editor_style::kRuleColor), 0.5));
    const double offset = verticalScrollBar()->value();
    // Rounded up to a whole line, so the last line of text has a rule under it: a height of 100
    // with lines of 30 gives 120.
    const double last = std::ceil(height / lineHeight) * lineHeight;
    const double width = viewport()->width();
    // Only the lines in view: a long note has thousands.
    const double lastShown = std::min(last, offset + viewport()->height() + 1);
    for (double line = std::max(0.0, std::floor((offset - 1) / lineHeight)); line * lineHeight <= lastShown + 1e-6;
         ++line) {
        const double shown = line * lineHeight - offset;
        if (shown >= -1) {
            painter.drawLine(QPointF(0, shown), QPointF(width, shown));
        }
    }
}

} // namespace kestrine
