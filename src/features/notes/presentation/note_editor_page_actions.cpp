// The single-note page's actions beyond loading and saving: the vocabulary dialog, the share sheet
// and the image lines of the preview.
#include "core/errors/error_text.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_share.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/note_editor_page.h"
#include "features/notes/presentation/widgets/note_image_editor_sheet.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/widgets/overlay_host.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

namespace kestrine {

namespace {

const QString kPageVocabTitle = QStringLiteral("保存到生词本");
const QString kPageVocabWord = QStringLiteral("单词");
const QString kPageVocabMeaning = QStringLiteral("释义");
const QString kPageVocabConfirm = QStringLiteral("保存");
const QString kPageVocabAdded = QStringLiteral("已加入生词本");
const QString kPageVocabFailed = QStringLiteral("失败：");
} // namespace

QCoro::Task<> NoteEditorPage::saveToVocab()
{
    // The dialog can stay open longer than the page lives, so members are used after a wait only
    // behind this pointer, which turns null when the page is deleted.
    const QPointer<NoteEditorPage> self = this;
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    auto asking = askNotesFields(*host, kPageVocabTitle,
        { { .label = kPageVocabWord }, { .label = kPageVocabMeaning } }, kPageVocabConfirm, false);
    const std::optional<QStringList> entry = co_await std::move(asking);
    // The answers are read in the order of the labels above, the word first. A blank word ends
    // this without a message, while a blank meaning is sent as an empty string; a word typed as "
    // cat " goes out as "cat".
    if (!self || !entry || entry->value(0).trimmed().isEmpty()) {
        co_return;
    }
    try {
        auto adding = addVocabularyWordRemotely(_account, entry->value(0).trimmed(), entry->value(1).trimmed());
        co_await std::move(adding);
        if (self) {
            showMessage(kPageVocabAdded);
        }
    } catch (...) {
        if (self) {
            showMessage(kPageVocabFailed + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> NoteEditorPage::onShare()
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        co_return;
    }
    // The same sheet as the notes screen's: the text as it stands now, never the encrypted form, for
    // the account the page loaded it for (once that account has gone, no link is asked).
    auto showing = host->showBottomSheet(new NotesShareSheet(
        _context.container, _context.navigator, _account, _title.isEmpty() ? _docId : _title, text()));
    co_await std::move(showing);
}

std::optional<NoteImageBlock> NoteEditorPage::locateImage(const QString& src) const
{
    // The text is parsed anew on every call, so the offsets in the block fit the text as it is now
    // and go stale with the next edit. When two lines share a source, the second is out of reach
    // until the first is gone.
    for (const NoteImageBlock& block : parseNoteImageBlocks(text())) {
        if (block.src == src) {
            return block;
        }
    }
    return std::nullopt;
}

QCoro::Task<> NoteEditorPage::editImageStyle(QString src, QString alt, NoteImageStyle style)
{
    const QPointer<NoteEditorPage> self = this;
    auto showing = showNoteImageEditorSheet(this, alt, _docId, style, _context.container, _account, src);
    const std::optional<NoteImageStyle> chosen = co_await std::move(showing);
    if (!self || !chosen) {
        co_return;
    }
    // The line is looked up again because the text may have changed while the sheet was open,
    // which would leave earlier offsets pointing elsewhere. If the line has gone, the chosen style
    // is dropped.
    if (const std::optional<NoteImageBlock> block = locateImage(src)) {
        replaceImageLine(*block, block->toMarkdown(*chosen), std::nullopt);
    }
}

void NoteEditorPage::deleteImage(const QString& src)
{
    const std::optional<NoteImageBlock> block = locateImage(src);
    if (!block) {
        return;
    }
    const QString current = text();
    // The newline after the image goes with it. With the block's end at 8 and a newline at index
    // 8, the cut ends at 9; in a text of 8 characters the size test keeps at() in range and the
    // end stays 8.
    const int end
        = block->end < current.size() && current.at(block->end) == QLatin1Char('\n') ? block->end + 1 : block->end;
    replaceImageLine(*block, QString(), end);
}

void NoteEditorPage::replaceImageLine(const NoteImageBlock& block, const QString& replacement, std::optional<int> end)
{
    const NoteEditResult result = noteReplaceImageLine(text(), block, replacement, end);
    // Setting the whole text clears the undo history and moves the cursor to the start, so the
    // cursor is placed again below, bounded to the new text: 40 in a text of 35 characters becomes
    // 35.
    _editor->setPlainText(result.text);
    QTextCursor cursor = _editor->textCursor();
    cursor.setPosition(qBound(0, result.cursor.end(), int(result.text.size())));
    _editor->setTextCursor(cursor);
    refresh();
    // The save is started but not awaited, so this can return before it has finished.
    save();
}

} // namespace kestrine
