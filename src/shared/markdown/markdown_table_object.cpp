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

// Laid-out cells of a table at one available width.
struct MarkdownTableGeometry {
    qreal available = -1;
    QFont font;
    QList<qreal> widths;
    QList<qreal> heights;
    // Row after row: each cell's text in pieces, one below the other (a long one is laid out a
    // piece at a time, as a long paragraph goes on in blocks of its own).
    std::vector<std::vector<std::unique_ptr<QTextLayout>>> cells;
    // Where each cell's text starts within its column (a one-line cell keeps its first layout and
    // is aligned here, as Qt aligns a line within its width).
    QList<qreal> offsets;
    QSizeF size;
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

std::shared_ptr<MarkdownTableGeometry> markdownTableLayOut(
    const MarkdownTableModel& table, const QFont& font, qreal available)
{
    auto geometry = std::make_shared<MarkdownTableGeometry>();
    geometry->available = available;
    geometry->font = font;
    const int columns = table.columns;
    const qreal chrome = columns * markdownTableChrome(table) + kMarkdownTableOuter;
    // The most a column can get: each cell is laid out at it first, which is its last layout when
    // its column gets it (a long cell in a column of its own), and tells its natural width where
    // that is less, or that it is more.
    const qint64 widest = qint64(std::floor((available - chrome) * 64));
    QList<qreal> natural(columns, 0);
    QList<qreal> minimum(columns, 0);
    // Each cell's own natural width, whether it is one line, and its height at the widest.
    QList<qreal> cellWidths;
    QList<bool> oneLine;
    QList<qreal> cellHeights;
    const MarkdownTableModel::Cell empty;
    for (const QList<MarkdownTableModel::Cell>& row : table.rows) {
        for (int column = 0; column < columns; ++column) {
            const MarkdownTableModel::Cell& cell = column < row.size() ? row[column] : empty;
            auto pieces = markdownTableCellPieces(cell, markdownTableCellFont(cell.format, font));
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
            cellWidths.append(width);
            oneLine.append(pieces.size() == 1 && pieces.front()->lineCount() == 1);
            cellHeights.append(height);
            natural[column] = std::max(natural[column], std::ceil(width));
            minimum[column] = std::max(minimum[column], std::ceil(least));
            geometry->cells.push_back(std::move(pieces));
        }
    }
    // As Qt shares out a table's width: every column starts at its longest word, and what is left
    // goes to the columns in equal shares, none beyond its natural width (in Qt's 1/64 pixels).
    QList<qint64> widths(columns, 0);
    qint64 remaining = widest;
    for (int column = 0; column < columns; ++column) {
        widths[column] = qint64(std::min(minimum[column], natural[column]) * 64);
        remaining -= widths[column];
    }
    for (qint64 last = remaining; remaining > 0; last = remaining) {
        for (int column = 0; column < columns; ++column) {
            const qint64 share
                = std::min(qint64(natural[column] * 64) - widths[column], remaining / (columns - column));
            widths[column] += share;
            remaining -= share;
        }
        if (remaining == last) {
            break;
        }
    }
    geometry->widths.clear();
    for (qint64 width : std::as_const(widths)) {
        geometry->widths.append(width / 64.0);
    }
    qreal width = kMarkdownTableOuter;
    for (qreal column : std::as_const(geometry->widths)) {
        width += column + markdownTableChrome(table);
    }
    qreal height = kMarkdownTableOuter;
    for (qsizetype row = 0; row < table.rows.size(); ++row) {
        qreal rowHeight = 0;
        for (int column = 0; column < columns; ++column) {
            const qsizetype index = row * columns + column;
            const std::vector<std::unique_ptr<QTextLayout>>& pieces = geometry->cells[size_t(index)];
            const Qt::Alignment alignment
                = column < table.rows[row].size() ? table.rows[row][column].alignment : Qt::AlignLeft;
            const qint64 spare = widths[column] - qRound64(cellWidths[index] * 64);
            if (oneLine[index] && spare >= 0
                && (column >= table.rows[row].size() || markdownTablePlainCell(table.rows[row][column]))) {
                // It stays one line: no second layout (shaping is most of the cost), only its place.
                const QTextLine line = pieces.front()->lineAt(0);
                rowHeight = std::max(rowHeight, std::ceil(line.ascent() + line.descent() + line.leading()));
                geometry->offsets.append(alignment & Qt::AlignRight ? spare / 64.0
                        : alignment & Qt::AlignHCenter              ? (spare / 2) / 64.0
                                                                    : 0.0);
                continue;
            }
            geometry->offsets.append(0);
            const bool left = !(alignment & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
            if (left && cellHeights[index] >= 0 && widths[column] == std::max<qint64>(widest, 64)) {
                // Laid out at this width already.
                rowHeight = std::max(rowHeight, cellHeights[index]);
                continue;
            }
            QTextOption option(alignment);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            for (const std::unique_ptr<QTextLayout>& layout : pieces) {
                layout->setTextOption(option);
            }
            rowHeight = std::max(rowHeight, markdownTableLayCell(pieces, geometry->widths[column]));
        }
        geometry->heights.append(rowHeight);
        height += rowHeight + markdownTableChrome(table);
    }
    geometry->size = QSizeF(width, height);
    return geometry;
}

const MarkdownTableGeometry& markdownTableGeometry(
    const MarkdownTableModel& table, QTextDocument* document, int position)
{
    const qreal available = markdownTableAvailable(document, position);
    const QFont font = document->defaultFont();
    if (!table.laidOut || table.laidOut->available != available || table.laidOut->font != font) {
        table.laidOut = markdownTableLayOut(table, font, available);
    }
    return *table.laidOut;
}

} // namespace

QString MarkdownTableModel::plainText() const
{
    QStringList cells;
    for (const QList<Cell>& row : rows) {
        for (const Cell& cell : row) {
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

QTextCharFormat MarkdownTableObject::format(const QTextCharFormat& base, MarkdownTablePointer table, int position)
{
    QTextCharFormat format = base;
    format.setObjectType(kObjectType);
    format.setProperty(kMarkdownSourceProperty, table->plainText());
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
    return markdownTableGeometry(*table, document, positionInDocument).size;
}

void MarkdownTableObject::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument, const QTextFormat& format)
{
    const MarkdownTablePointer table = tableOf(format);
    if (!table || table->columns <= 0) {
        return;
    }
    const MarkdownTableGeometry& geometry = markdownTableGeometry(*table, document, positionInDocument);
    const qreal chrome = markdownTableChrome(*table);
    QList<qreal> xs { rect.left() + 1 };
    for (qreal width : geometry.widths) {
        xs.append(xs.last() + width + chrome);
    }
    QList<qreal> ys { rect.top() + 1 };
    for (qreal height : geometry.heights) {
        ys.append(ys.last() + height + chrome);
    }
    painter->save();
    const QPen pen = painter->pen();
    for (qreal x : std::as_const(xs)) {
        painter->fillRect(QRectF(x, ys.first(), 1, ys.last() - ys.first() + 1), table->border);
    }
    for (qreal y : std::as_const(ys)) {
        painter->fillRect(QRectF(xs.first(), y, xs.last() - xs.first() + 1, 1), table->border);
    }
    // Only the lines in view: a long cell has thousands.
    const QRectF exposed = painter->hasClipping() ? painter->clipBoundingRect() : QRectF();
    // The text starts half a pixel into the padding, where Qt puts a collapsed cell's text.
    const qreal inset = table->padding + 1.5;
    for (qsizetype row = 0; row < geometry.heights.size(); ++row) {
        for (int column = 0; column < table->columns; ++column) {
            if (row < table->rows.size() && column < table->rows[row].size()) {
                // A plain cell's layout has no formats: it draws in the pen, the colour of its format.
                const QBrush foreground = table->rows[row][column].format.foreground();
                painter->setPen(foreground.style() == Qt::NoBrush ? pen : QPen(foreground.color()));
            }
            const size_t index = size_t(row * table->columns + column);
            for (const std::unique_ptr<QTextLayout>& piece : geometry.cells[index]) {
                piece->draw(painter, QPointF(xs[column] + inset + geometry.offsets[qsizetype(index)], ys[row] + inset),
                    {}, exposed);
            }
        }
    }
    painter->restore();
}

} // namespace kestrine
