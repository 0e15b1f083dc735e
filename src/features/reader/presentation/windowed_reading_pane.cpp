/*
 * Shows a long text one block at a time, with a single ReadingPane for the current block and a bar
 * to turn between blocks. _offset is a position in the whole text, and _current is the index of
 * the shown block in _blocks. Offsets and annotations are made relative to the block on their way
 * into the inner pane, and the block's start is added to what it reports. Code that changes
 * _current or _offset must set both before showBlock(), which builds the new pane from them.
 */
#include "features/reader/presentation/windowed_reading_pane.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/fill_background.h"
#include "features/reader/presentation/reader_style.h"
#include "shared/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStringView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

const QString kWholeTextTitle = QStringLiteral("正文");
const QString kPreviousTooltip = QStringLiteral("上一段");
const QString kNextTooltip = QStringLiteral("下一段");
const QString kBlockLabel = QStringLiteral("阅读分段 %1 / %2");

constexpr char16_t kChevronLeftIcon = 0xe5cb;
constexpr char16_t kChevronRightIcon = 0xe5cc;

} // namespace

WindowedReadingPane::WindowedReadingPane(
    QString text, ReaderDecorations decorations, qint64 initialOffset, QWidget* parent)
    : QWidget(parent)
    , _text(std::move(text))
    , _decorations(std::move(decorations))
{
    setObjectName(QStringLiteral("windowedReadingPane"));
    fillBackground(this, AppColors::color(ColorScheme::light().surface));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar has to exist before showBlock(), which updates its buttons and label, and the layout
    // before both, since the inner pane is added to it.
    setupNavigation();
    column->addWidget(_navigation);
    reset(initialOffset);
    showBlock();
}

void WindowedReadingPane::setupNavigation()
{
    _navigation = new QWidget(this);
    _navigation->setObjectName(QStringLiteral("blockNavigation"));
    auto* row = new QHBoxLayout(_navigation);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    _previous = iconButton(kChevronLeftIcon, kPreviousTooltip, _navigation);
    _previous->setObjectName(QStringLiteral("previousBlock"));
    // The index is worked out at the click, and turn() ignores one outside the blocks.
    connect(_previous, &QToolButton::clicked, this, [this]() { turn(_current - 1); });
    row->addWidget(_previous);
    _label = new QLabel(_navigation);
    _label->setObjectName(QStringLiteral("blockLabel"));
    _label->setTextFormat(Qt::PlainText);
    _label->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
    row->addWidget(_label);
    _next = iconButton(kChevronRightIcon, kNextTooltip, _navigation);
    _next->setObjectName(QStringLiteral("nextBlock"));
    connect(_next, &QToolButton::clicked, this, [this]() { turn(_current + 1); });
    row->addWidget(_next);
    row->addStretch(1);
}

void WindowedReadingPane::reset(qint64 offset)
{
    _blocks = splitChapters(_text, ReaderStyle::kBlockCharacters);
    // _blocks must not be empty, because _blocks[_current] is read without a check elsewhere. An
    // empty split therefore yields one block from 0 to 0.
    if (_blocks.empty()) {
        _blocks.push_back(ChapterDraft { kWholeTextTitle, 0, 0 });
    }
    _current = find(offset);
    _offset = std::clamp<qint64>(offset, 0, _text.size());
}

// Binary search for the last block that starts at or before the offset. A negative offset gives
// the first block and one past the end gives the last. With starts 0, 100 and 200, offset 150
// tries block 1 and moves low there, then tries block 2, lowers high and returns 1.
int WindowedReadingPane::find(qint64 offset) const
{
    int low = 0;
    int high = int(_blocks.size()) - 1;
    while (low < high) {
        // Rounded up, because low = middle would make no progress once low and high are
        // neighbours.
        const int middle = (low + high + 1) / 2;
        if (offset < _blocks[size_t(middle)].start) {
            high = middle - 1;
        } else {
            low = middle;
        }
    }
    return low;
}

std::vector<LearningAnnotation> WindowedReadingPane::blockAnnotations(
    const QString& text, const std::vector<LearningAnnotation>& annotations, const ChapterDraft& block)
{
    std::vector<LearningAnnotation> clipped;
    const QStringView view(text);
    for (const LearningAnnotation& annotation : annotations) {
        const qint64 start = annotation.startOffset;
        const qint64 end = annotation.endOffset;
        // Checked before the text is compared, since sliced() requires a range inside the view.
        if (start < 0 || end > text.size() || start >= end) {
            continue;
        }
        // A passage that changed since the annotation was made is not drawn.
        if (view.sliced(start, end - start) != annotation.selectedText) {
            continue;
        }
        // Ranges are half-open, so an annotation that ends exactly where the block starts is left
        // out instead of becoming an empty part.
        if (block.start >= end || start >= block.end) {
            continue;
        }
        // An annotation across a border is cut into one part per block. For 190 to 210, the block
        // 100 to 200 gets 90 to 100 and the block 200 to 300 gets 0 to 10, each with the matching
        // piece of the text.
        const qint64 from = std::clamp<qint64>(start, block.start, block.end);
        const qint64 to = std::clamp<qint64>(end, block.start, block.end);
        LearningAnnotation part = annotation;
        part.selectedText = text.mid(from, to - from);
        part.startOffset = from - block.start;
        part.endOffset = to - block.start;
        clipped.push_back(std::move(part));
    }
    return clipped;
}

// Only the annotations are cut to the block; the graded tokens and the level go to the inner pane
// unchanged.
ReaderDecorations WindowedReadingPane::blockDecorations() const
{
    return ReaderDecorations { blockAnnotations(_text, _decorations.annotations, _blocks[size_t(_current)]),
        _decorations.tokens, _decorations.userLevel };
}

void WindowedReadingPane::showBlock()
{
    const ChapterDraft& block = _blocks[size_t(_current)];
    if (_inner) {
        // Whatever the old block still reports (a queued jump) must not count for the new one.
        _inner->disconnect(this);
        _inner->hide();
        // Deleted later and not at once, because a listener of the old pane's own signal may have
        // led here. Hidden meanwhile, it takes no room in the layout.
        _inner->deleteLater();
    }
    // The pane gets its own copy of the block's text and an offset within it. It scrolls there
    // after its first layout and then reports the position through innerMoved().
    _inner = new ReadingPane(
        _text.mid(block.start, block.end - block.start), blockDecorations(), _offset - block.start, this);
    connect(_inner, &ReadingPane::positionChanged, this, &WindowedReadingPane::innerMoved);
    connect(_inner, &ReadingPane::selectionReported, this, &WindowedReadingPane::innerSelected);
    connect(_inner, &ReadingPane::inkRequested, this, &WindowedReadingPane::inkRequested);
    connect(_inner, &ReadingPane::collectRequested, this, &WindowedReadingPane::collectRequested);
    connect(_inner, &ReadingPane::addNoteRequested, this, &WindowedReadingPane::addNoteRequested);
    connect(_inner, &ReadingPane::highlightRequested, this, &WindowedReadingPane::highlightRequested);
    static_cast<QVBoxLayout*>(layout())->addWidget(_inner, 1);
    updateNavigation();
}

void WindowedReadingPane::updateNavigation()
{
    const int count = int(_blocks.size());
    _navigation->setVisible(count > 1);
    _previous->setEnabled(_current > 0);
    _next->setEnabled(_current < count - 1);
    // The label counts from 1, so index 0 of three blocks reads 1 / 3.
    _label->setText(kBlockLabel.arg(_current + 1).arg(count));
}

void WindowedReadingPane::setText(const QString& text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    // The old offset is kept as far as the new text allows: 900 in a text of 500 becomes 500, in
    // the last block. Annotations whose passage no longer matches are left out when the block is
    // shown.
    reset(_offset);
    showBlock();
}

void WindowedReadingPane::setDecorations(ReaderDecorations decorations)
{
    if (decorations == _decorations) {
        return;
    }
    _decorations = std::move(decorations);
    // The shown pane is restyled in place, which keeps its selection and scroll position. Other
    // blocks get the new decorations when they are opened.
    if (_inner) {
        _inner->setDecorations(blockDecorations());
    }
}

void WindowedReadingPane::seek(qint64 offset)
{
    const int index = find(offset);
    const int shown = _current;
    _current = index;
    _offset = std::clamp<qint64>(offset, 0, _text.size());
    // Within the shown block the pane just scrolls; a rebuild would lose its selection.
    if (index == shown && _inner) {
        _inner->seek(_offset - _blocks[size_t(index)].start);
    } else {
        showBlock();
    }
}

void WindowedReadingPane::turn(int index)
{
    if (index < 0 || index >= int(_blocks.size())) {
        return;
    }
    _current = index;
    _offset = _blocks[size_t(index)].start;
    showBlock();
    // The selection vanished with the old pane, which is disconnected and can no longer report it,
    // so listeners are told here. The position is sent at once too, ahead of the new pane's first
    // layout.
    Q_EMIT selectionReported(ReaderSelection::none());
    Q_EMIT positionChanged(_offset);
}

void WindowedReadingPane::innerMoved(qint64 blockOffset)
{
    // A pane at its bottom reports the length of its text, so in a block from 100 to 200 the
    // offset can become 200 while _current stays the same.
    _offset = _blocks[size_t(_current)].start + blockOffset;
    Q_EMIT positionChanged(_offset);
}

void WindowedReadingPane::innerSelected(const ReaderSelection& selection)
{
    Q_EMIT selectionReported(selection.shifted(_blocks[size_t(_current)].start));
}

} // namespace kestrine
