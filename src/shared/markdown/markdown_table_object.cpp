#include "shared/markdown/markdown_table_object.h"

#include "core/text/shown_breaks.h"
#include "shared/markdown/markdown_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrine {

// Laid-out cells of a table at one available width: every row measured, the width shared out, then
// each row laid out at its columns' widths when a band of rows that holds it is first laid out.
struct MarkdownTableGeometry {
    qreal available = -1;
    QFont font;
    // The most a column can get, in 1/64 pixels.
    qint64 widest = 0;
    // Rows measured so far; for each of their cells, row after row: its text in pieces, one below
    // the other (a long one is laid out a piece at a time, as a long paragraph goes on in blocks of
    // its own), its own natural width, whether it is one line, and its height at the widest.
    int measuredRows = 0;
    std::vector<std::vector<std::unique_ptr<QTextLayout>>> cells;
    QList<qreal> cellWidths;
    QList<bool> oneLine;
    QList<qreal> cellHeights;
    // Per column: the natural width and the longest word.
    QList<qreal> natural;
    QList<qreal> minimum;
    // Once every row is measured: the columns' widths (in 1/64 pixels and in pixels) and the table's.
    bool shared = false;
    QList<qint64> units;
    QList<qreal> widths;
    qreal width = 0;
    // Each row's height at its columns' widths (-1: not laid out yet), and where each cell's text
    // starts within its column (a one-line cell keeps its first layout and is aligned here, as Qt
    // aligns a line within its width).
    QList<qreal> heights;
    QList<qreal> offsets;
};

namespace {

// Qt's collapsed 1-pixel grid: every column and row takes its content, twice the padding and one
// line; the whole table takes one more line and three pixels round it (one before, two after).
qreal markdownTableChrome(const MarkdownTableModel& table)
{
    return 2 * table.padding + 1;
}

constexpr qreal kMarkdownTableOuter = 4;

// The width a table at `position` may take: the text width inside its frames.
qreal markdownTableAvailable(QTextDocument* document, int position)
{
    qreal width = document->textWidth();
    if (width <= 0) {
        return 1e6;
    }
    width -= 2 * document->documentMargin();
    // frameAt, not a cursor: a cursor may lay the document out, and this runs inside the layout.
    for (QTextFrame* frame = document->frameAt(position); frame && frame != document->rootFrame();
         frame = frame->parentFrame()) {
        const QTextFrameFormat format = frame->frameFormat();
        width -= format.leftMargin() + format.rightMargin() + 2 * (format.border() + format.padding());
    }
    return std::max<qreal>(width, 1);
}

// Lays a cell's pieces out at `width` and gives its height: lines one below the other, each as
// high as Qt makes a line of a block (its ascent, descent and leading rounded up).
qreal markdownTableLayCell(const std::vector<std::unique_ptr<QTextLayout>>& pieces, qreal width)
{
    qreal y = 0;
    for (const std::unique_ptr<QTextLayout>& layout : pieces) {
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += std::ceil(line.ascent() + line.descent() + line.leading());
        }
        layout->endLayout();
    }
    return y;
}

// The font of a cell's own format on the document's font. Fonts are kept by format, so the many
// cells in the same look share one font and its loaded font engine.
QFont markdownTableCellFont(const QTextCharFormat& format, const QFont& documentFont)
{
    struct Entry {
        QTextCharFormat format;
        QFont documentFont;
        QFont font;
    };
    static thread_local std::vector<Entry> fonts;
    for (const Entry& entry : fonts) {
        if (entry.format == format && entry.documentFont == documentFont) {
            return entry.font;
        }
    }
    if (fonts.size() >= 32) {
        fonts.erase(fonts.begin());
    }
    fonts.push_back({ format, documentFont, format.font().resolve(documentFont) });
    return fonts.back().font;
}

// Whether a cell's text is all in the cell's own format, so its layout needs no formats of its own.
bool markdownTablePlainCell(const MarkdownTableModel::Cell& cell)
{
    return cell.formats.isEmpty() || (cell.formats.size() == 1 && cell.formats.first().format == cell.format);
}

// A piece of a cell's text laid out as it is shown: a long run without a break opportunity with its
// shown breaks (which its copy, the model's text, never holds) and the formats moved along.
std::unique_ptr<QTextLayout> markdownTableCellLayout(
    const MarkdownTableModel::Cell& cell, qsizetype from, qsizetype to, const QFont& font)
{
    const QStringView text = QStringView(cell.text).sliced(from, to - from);
    const std::vector<ShownBreakRun> runs = shownBreakRuns(text);
    std::vector<qsizetype> breaks;
    for (const ShownBreakRun& run : runs) {
        breaks.insert(breaks.end(), run.breaks.cbegin(), run.breaks.cend());
    }
    // A break before the character at `offset` goes with what starts there.
    const auto shown = [&breaks](qsizetype offset) {
        return int(offset + (std::lower_bound(breaks.cbegin(), breaks.cend(), offset) - breaks.cbegin()));
    };
    const QString shownText = runs.empty() ? text.toString() : withShownBreaks(text, runs);
    auto layout = std::make_unique<QTextLayout>(shownText, runs.empty() ? font : fontForShownBreaks(font, text));
    if (!markdownTablePlainCell(cell)) {
        QList<QTextLayout::FormatRange> formats;
        for (const QTextLayout::FormatRange& range : cell.formats) {
            const qsizetype start = std::max<qsizetype>(range.start, from);
            const qsizetype end = std::min<qsizetype>(range.start + range.length, to);
            if (start < end) {
                const int shownStart = shown(start - from);
                formats.append({ shownStart, shown(end - from) - shownStart, range.format });
            }
        }
        layout->setFormats(formats);
    }
    return layout;
}

// A cell's text in pieces that go on where a long paragraph goes on in a block of its own.
std::vector<std::unique_ptr<QTextLayout>> markdownTableCellPieces(
    const MarkdownTableModel::Cell& cell, const QFont& font)
{
    std::vector<std::unique_ptr<QTextLayout>> pieces;
    qsizetype from = 0;
    for (const qsizetype cut : shownBlockCuts(cell.text)) {
        pieces.push_back(markdownTableCellLayout(cell, from, cut, font));
        from = cut;
    }
    pieces.push_back(markdownTableCellLayout(cell, from, cell.text.size(), font));
    return pieces;
}

std::shared_ptr<MarkdownTableGeometry> markdownTableStart(
    const MarkdownTableModel& table, const QFont& font, qreal available)
{
    auto geometry = std::make_shared<MarkdownTableGeometry>();
    geometry->available = available;
    geometry->font = font;
    const qreal chrome = table.columns * markdownTableChrome(table) + kMarkdownTableOuter;
    // The most a column can get: each cell is laid out at it first, which is its last layout when
    // its column gets it (a long cell in a column of its own), and tells its natural width where
    // that is less, or that it is more.
    geometry->widest = qint64(std::floor((available - chrome) * 64));
    geometry->natural = QList<qreal>(table.columns, 0);
    geometry->minimum = QList<qreal>(table.columns, 0);
    return geometry;
}

// Measures the rows before `toRow` not measured yet.
void markdownTableMeasure(const MarkdownTableModel& table, MarkdownTableGeometry& geometry, int toRow)
{
    const int columns = table.columns;
    const qint64 widest = geometry.widest;
    const qreal available = geometry.available;
    const MarkdownTableModel::Cell empty;
    const int rows = std::min<int>(toRow, int(table.rows.size()));
    for (int rowIndex = geometry.measuredRows; rowIndex < rows; ++rowIndex) {
        const QList<MarkdownTableModel::Cell>& row = table.rows[rowIndex];
        for (int column = 0; column < columns; ++column) {
            const MarkdownTableModel::Cell& cell = column < row.size() ? row[column] : empty;
            auto pieces = markdownTableCellPieces(cell, markdownTableCellFont(cell.format, geometry.font));
            QTextOption option(Qt::AlignLeft);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            for (const std::unique_ptr<QTextLayout>& layout : pieces) {
                layout->setTextOption(option);
            }
            qreal height = markdownTableLayCell(pieces, std::max<qreal>(widest / 64.0, 1));
            qreal width = 0;
            qreal least = 0;
            int lines = 0;
            for (const std::unique_ptr<QTextLayout>& layout : pieces) {
                for (int i = 0; i < layout->lineCount(); ++i) {
                    width = std::max(width, layout->lineAt(i).naturalTextWidth());
                }
                lines = std::max(lines, layout->lineCount());
                least = std::max(least, layout->minimumWidth());
            }
            if (lines > 1) {
                const bool broken = cell.text.contains(QChar::LineSeparator) || cell.text.contains(QLatin1Char('\n'))
                    || cell.text.contains(QChar::ParagraphSeparator);
                if (!broken && qint64(least * 64) < widest) {
                    // Wrapped at the widest: its natural width is more, and any more shares the same.
                    width = std::max(available, least);
                } else {
                    // A line of its own or a word as wide as a column: measured unwrapped, as Qt does.
                    width = 0;
                    least = 0;
                    for (const std::unique_ptr<QTextLayout>& layout : pieces) {
                        layout->beginLayout();
                        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                            line.setLineWidth(1e6);
                            width = std::max(width, line.naturalTextWidth());
                        }
                        layout->endLayout();
                        least = std::max(least, layout->minimumWidth());
                    }
                    height = -1;
                }
            }
            geometry.cellWidths.append(width);
            geometry.oneLine.append(pieces.size() == 1 && pieces.front()->lineCount() == 1);
            geometry.cellHeights.append(height);
            geometry.natural[column] = std::max(geometry.natural[column], std::ceil(width));
            geometry.minimum[column] = std::max(geometry.minimum[column], std::ceil(least));
            geometry.cells.push_back(std::move(pieces));
        }
    }
    geometry.measuredRows = std::max(geometry.measuredRows, rows);
}

// Shares the width out as Qt shares out a table's: every column starts at its longest word, and
// what is left goes to the columns in equal shares, none beyond its natural width (in Qt's 1/64
// pixels).
void markdownTableShare(const MarkdownTableModel& table, MarkdownTableGeometry& geometry)
{
    const int columns = table.columns;
    QList<qint64> widths(columns, 0);
    qint64 remaining = geometry.widest;
    for (int column = 0; column < columns; ++column) {
        widths[column] = qint64(std::min(geometry.minimum[column], geometry.natural[column]) * 64);
        remaining -= widths[column];
    }
    for (qint64 last = remaining; remaining > 0; last = remaining) {
        for (int column = 0; column < columns; ++column) {
            const qint64 share
                = std::min(qint64(geometry.natural[column] * 64) - widths[column], remaining / (columns - column));
            widths[column] += share;
            remaining -= share;
        }
        if (remaining == last) {
            break;
        }
    }
    geometry.units = widths;
    geometry.widths.clear();
    geometry.width = kMarkdownTableOuter;
    for (qint64 width : std::as_const(widths)) {
        geometry.widths.append(width / 64.0);
        geometry.width += width / 64.0 + markdownTableChrome(table);
    }
    geometry.heights = QList<qreal>(table.rows.size(), -1);
    geometry.offsets = QList<qreal>(table.rows.size() * columns, 0);
    geometry.shared = true;
}

// Lays the rows of [from, to) out at their columns' widths, those not laid out yet.
void markdownTableLayRows(const MarkdownTableModel& table, MarkdownTableGeometry& geometry, int from, int to)
{
    const int columns = table.columns;
    for (int row = from; row < to; ++row) {
        if (geometry.heights[row] >= 0) {
            continue;
        }
        qreal rowHeight = 0;
        for (int column = 0; column < columns; ++column) {
            const qsizetype index = qsizetype(row) * columns + column;
            const std::vector<std::unique_ptr<QTextLayout>>& pieces = geometry.cells[size_t(index)];
            const Qt::Alignment alignment
                = column < table.rows[row].size() ? table.rows[row][column].alignment : Qt::AlignLeft;
            const qint64 spare = geometry.units[column] - qRound64(geometry.cellWidths[index] * 64);
            if (geometry.oneLine[index] && spare >= 0
                && (column >= table.rows[row].size() || markdownTablePlainCell(table.rows[row][column]))) {
                // It stays one line: no second layout (shaping is most of the cost), only its place.
                const QTextLine line = pieces.front()->lineAt(0);
                rowHeight = std::max(rowHeight, std::ceil(line.ascent() + line.descent() + line.leading()));
                geometry.offsets[index] = alignment & Qt::AlignRight ? spare / 64.0
                    : alignment & Qt::AlignHCenter                   ? (spare / 2) / 64.0
                                                                     : 0.0;
                continue;
            }
            const bool left = !(alignment & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
            if (left && geometry.cellHeights[index] >= 0
                && geometry.units[column] == std::max<qint64>(geometry.widest, 64)) {
                // Laid out at this width already.
                rowHeight = std::max(rowHeight, geometry.cellHeights[index]);
                continue;
            }
            QTextOption option(alignment);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            for (const std::unique_ptr<QTextLayout>& layout : pieces) {
                layout->setTextOption(option);
            }
            rowHeight = std::max(rowHeight, markdownTableLayCell(pieces, geometry.widths[column]));
        }
        geometry.heights[row] = rowHeight;
    }
}

// The geometry of the table at `position` in the document, every row measured and shared out.
MarkdownTableGeometry& markdownTableGeometry(const MarkdownTableModel& table, QTextDocument* document, int position)
{
    const qreal available = markdownTableAvailable(document, position);
    const QFont font = document->defaultFont();
    if (!table.laidOut || table.laidOut->available != available || table.laidOut->font != font) {
        table.laidOut = markdownTableStart(table, font, available);
    }
    MarkdownTableGeometry& geometry = *table.laidOut;
    markdownTableMeasure(table, geometry, int(table.rows.size()));
    if (!geometry.shared) {
        markdownTableShare(table, geometry);
    }
    return geometry;
}

// The rows a table object shows: all of them, or its band's.
std::pair<int, int> markdownTableRows(const MarkdownTableModel& table, const QTextFormat& format)
{
    const int rows = int(table.rows.size());
    if (!format.hasProperty(kMarkdownTableFirstRowProperty)) {
        return { 0, rows };
    }
    const int first = std::clamp(format.intProperty(kMarkdownTableFirstRowProperty), 0, rows);
    return { first, std::clamp(format.intProperty(kMarkdownTableEndRowProperty), first, rows) };
}

} // namespace

QString MarkdownTableModel::plainText(int first, int end) const
{
    QStringList cells;
    for (int row = std::max(first, 0); row < std::min<int>(end < 0 ? int(rows.size()) : end, int(rows.size())); ++row) {
        for (const Cell& cell : rows[row]) {
            cells.append(cell.text);
        }
    }
    return cells.join(QLatin1Char('\n'));
}

void MarkdownTableObject::registerOn(QTextDocument* document)
{
    if (document->findChild<MarkdownTableObject*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    document->documentLayout()->registerHandler(kObjectType, new MarkdownTableObject(document));
}

QTextCharFormat MarkdownTableObject::format(
    const QTextCharFormat& base, MarkdownTablePointer table, int position, int firstRow, int endRow)
{
    QTextCharFormat format = base;
    format.setObjectType(kObjectType);
    if (endRow >= 0) {
        format.setProperty(kMarkdownSourceProperty, table->plainText(firstRow, endRow));
        format.setProperty(kMarkdownTableFirstRowProperty, firstRow);
        format.setProperty(kMarkdownTableEndRowProperty, endRow);
    } else {
        format.setProperty(kMarkdownSourceProperty, table->plainText());
    }
    // Its place: Qt's collection of formats finds a format by its hash, and a table's property is
    // hashed by its type alone, so tables of the same text would each be compared with every one
    // before (n tables: n² comparisons).
    format.setProperty(kMarkdownTablePositionProperty, position);
    format.setProperty(kMarkdownTableProperty, QVariant::fromValue(std::move(table)));
    return format;
}

MarkdownTablePointer MarkdownTableObject::tableOf(const QTextFormat& format)
{
    return format.property(kMarkdownTableProperty).value<MarkdownTablePointer>();
}

QSizeF MarkdownTableObject::intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format)
{
    const MarkdownTablePointer table = tableOf(format);
    if (!table || table->columns <= 0) {
        return {};
    }
    MarkdownTableGeometry& geometry = markdownTableGeometry(*table, document, positionInDocument);
    const auto [first, end] = markdownTableRows(*table, format);
    markdownTableLayRows(*table, geometry, first, end);
    // The grid's outer pixels: one above the first row, the closing line and two below the last.
    qreal height = (first == 0 ? 1 : 0) + (end == table->rows.size() ? 3 : 0);
    for (int row = first; row < end; ++row) {
        height += geometry.heights[row] + markdownTableChrome(*table);
    }
    return { geometry.width, height };
}

void MarkdownTableObject::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument, const QTextFormat& format)
{
    const MarkdownTablePointer table = tableOf(format);
    if (!table || table->columns <= 0) {
        return;
    }
    MarkdownTableGeometry& geometry = markdownTableGeometry(*table, document, positionInDocument);
    const auto [first, end] = markdownTableRows(*table, format);
    markdownTableLayRows(*table, geometry, first, end);
    const bool last = end == table->rows.size();
    const qreal chrome = markdownTableChrome(*table);
    QList<qreal> xs { rect.left() + 1 };
    for (qreal width : geometry.widths) {
        xs.append(xs.last() + width + chrome);
    }
    // The top of each row of the band, and where the next row (or the closing line) starts.
    QList<qreal> ys { rect.top() + (first == 0 ? 1 : 0) };
    for (int row = first; row < end; ++row) {
        ys.append(ys.last() + geometry.heights[row] + chrome);
    }
    painter->save();
    const QPen pen = painter->pen();
    // A band of a long table meets the next band, which draws the line between them.
    for (qreal x : std::as_const(xs)) {
        painter->fillRect(QRectF(x, ys.first(), 1, ys.last() - ys.first() + (last ? 1 : 0)), table->border);
    }
    for (qsizetype i = 0; i < ys.size() - (last ? 0 : 1); ++i) {
        painter->fillRect(QRectF(xs.first(), ys[i], xs.last() - xs.first() + 1, 1), table->border);
    }
    // Only the lines in view: a long cell has thousands.
    const QRectF exposed = painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
    // The text starts half a pixel into the padding, where Qt puts a collapsed cell's text.
    const qreal inset = table->padding + 1.5;
    for (int row = first; row < end; ++row) {
        for (int column = 0; column < table->columns; ++column) {
            if (column < table->rows[row].size()) {
                // A plain cell's layout has no formats: it draws in the pen, the colour of its format.
                const QBrush foreground = table->rows[row][column].format.foreground();
                painter->setPen(foreground.style() == Qt::NoBrush ? pen : QPen(foreground.color()));
            }
            const size_t index = size_t(row) * size_t(table->columns) + size_t(column);
            for (const std::unique_ptr<QTextLayout>& piece : geometry.cells[index]) {
                piece->draw(painter,
                    QPointF(xs[column] + inset + geometry.offsets[qsizetype(index)], ys[row - first] + inset), {},
                    exposed);
            }
        }
    }
    painter->restore();
}

} // namespace kestrine
