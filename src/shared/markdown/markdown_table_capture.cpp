#include "shared/markdown/markdown_table_capture.h"

#include "core/html/html_references.h"
#include "shared/markdown/markdown_builder.h"
#include "shared/markdown/markdown_links.h"
#include "shared/markdown/markdown_renderer.h"

#include <QUrl>

#include <md4c.h>

namespace kestrine {

namespace {

// An attribute of our own for md4c's detail structures, over text that is already decoded.
struct MarkdownCaptureAttribute {
    explicit MarkdownCaptureAttribute(const QString& text)
        : utf8(text.toUtf8())
    {
        offsets[1] = MD_OFFSET(utf8.size());
    }
    MD_ATTRIBUTE attribute() const { return { utf8.constData(), MD_SIZE(utf8.size()), types, offsets }; }

    QByteArray utf8;
    MD_TEXTTYPE types[1] = { MD_TEXT_NORMAL };
    MD_OFFSET offsets[2] = { 0, 0 };
};

} // namespace

Qt::Alignment markdownCellAlignment(int align)
{
    switch (align) {
    case MD_ALIGN_CENTER:
        return Qt::AlignHCenter;
    case MD_ALIGN_RIGHT:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

MarkdownTableCapture::Event MarkdownTableCapture::event(Kind kind, int type)
{
    Event made;
    made.kind = kind;
    made.type = type;
    return made;
}

MarkdownTableCapture::MarkdownTableCapture(const void* tableDetail)
{
    const auto* table = static_cast<const MD_BLOCK_TABLE_DETAIL*>(tableDetail);
    _columns = table->col_count;
    _headRows = table->head_row_count;
    _bodyRows = table->body_row_count;
    _simple = _columns > 0 && _headRows + _bodyRows > 0;
}

void MarkdownTableCapture::enterBlock(int type, const void* detail)
{
    Event event;
    event.kind = Kind::EnterBlock;
    event.type = type;
    if (type == MD_BLOCK_TH || type == MD_BLOCK_TD) {
        event.align = int(static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align);
        _spansInCell = 0;
        _openSpans.clear();
    } else if (type != MD_BLOCK_THEAD && type != MD_BLOCK_TBODY && type != MD_BLOCK_TR) {
        _simple = false;
    }
    _events.append(event);
}

void MarkdownTableCapture::leaveBlock(int type)
{
    _events.append(event(Kind::LeaveBlock, type));
}

void MarkdownTableCapture::enterSpan(int type, const QString& first, const QString& second)
{
    switch (type) {
    case MD_SPAN_EM:
    case MD_SPAN_STRONG:
    case MD_SPAN_DEL:
    case MD_SPAN_CODE:
    case MD_SPAN_A:
        // Each kept span is a format range of its cell (a link's address a format of the table's),
        // which the cell's layout stores and shapes apart: a cell of "`a`b" side by side held a
        // range and four events for every four bytes (a megabyte's cell took 287 MB).
        if (++_spansInCell > kMarkdownSpansPerBlock) {
            _openSpans.emplace_back(type, false);
            return;
        }
        _simple = _simple && (type != MD_SPAN_A || !isActiveMarkdownLink(QUrl(first)));
        break;
    default:
        _simple = false;
        break;
    }
    _openSpans.emplace_back(type, true);
    Event span = event(Kind::EnterSpan, type);
    span.first = first;
    span.second = second;
    _events.append(span);
}

void MarkdownTableCapture::leaveSpan(int type)
{
    // md4c can leave a span it never entered (a formula whose opening "$" stood in an address): that
    // leave is kept as it came, and the builder ends nothing with it.
    if (!_openSpans.empty() && _openSpans.back().first == type) {
        const bool kept = _openSpans.back().second;
        _openSpans.pop_back();
        if (!kept) {
            return;
        }
    }
    _events.append(event(Kind::LeaveSpan, type));
}

void MarkdownTableCapture::text(int type, const QString& text)
{
    if (type == MD_TEXT_BR || type == MD_TEXT_HTML || type == MD_TEXT_LATEXMATH) {
        _simple = false;
    }
    // What the builder and the cells show as it comes is held as it shows, so it joins the text
    // around it: a code span's text (the span's own look is its span's), a character reference, a
    // soft break and a NUL.
    QString shown;
    switch (type) {
    case MD_TEXT_CODE:
        type = MD_TEXT_NORMAL;
        break;
    case MD_TEXT_ENTITY:
        shown = html_references::decodeWhole(text);
        type = MD_TEXT_NORMAL;
        break;
    case MD_TEXT_SOFTBR:
        shown = QStringLiteral(" ");
        type = MD_TEXT_NORMAL;
        break;
    case MD_TEXT_NULLCHAR:
        shown = QString(QChar::ReplacementCharacter);
        type = MD_TEXT_NORMAL;
        break;
    default:
        break;
    }
    const QString& piece = shown.isNull() ? text : shown;
    // md4c hands ordinary text over in pieces around every mark it looked at (each escaped "|" of a
    // cell is one): one event for each held a megabyte's cell as half a million of them.
    if (type == MD_TEXT_NORMAL && !_events.isEmpty() && _events.last().kind == Kind::Text
        && _events.last().type == MD_TEXT_NORMAL) {
        _events.last().text += piece;
        return;
    }
    Event added = event(Kind::Text, type);
    added.text = piece;
    _events.append(added);
}

MarkdownTablePointer MarkdownTableCapture::model(const QTextCharFormat& base, const QTextCharFormat& header,
    const QColor& border, qreal padding, const SpanFormat& spanFormat) const
{
    auto table = std::make_shared<MarkdownTableModel>();
    table->columns = int(_columns);
    table->border = border;
    table->padding = padding;
    QList<QTextCharFormat> formats;
    // The span that opened each of `formats` (-1: the cell's own), so a leave ends only its own.
    QList<int> opened;
    MarkdownTableModel::Cell* cell = nullptr;
    for (const Event& event : _events) {
        switch (event.kind) {
        case Kind::EnterBlock:
            if (event.type == MD_BLOCK_TR) {
                table->rows.append(QList<MarkdownTableModel::Cell>());
            } else if ((event.type == MD_BLOCK_TH || event.type == MD_BLOCK_TD) && !table->rows.isEmpty()
                && table->rows.last().size() < table->columns) {
                QTextCharFormat format = base;
                if (event.type == MD_BLOCK_TH) {
                    format.merge(header);
                }
                formats = { format };
                opened = { -1 };
                MarkdownTableModel::Cell added;
                added.format = format;
                added.alignment = markdownCellAlignment(event.align);
                table->rows.last().append(added);
                cell = &table->rows.last().last();
            }
            break;
        case Kind::LeaveBlock:
            if (event.type == MD_BLOCK_TH || event.type == MD_BLOCK_TD) {
                cell = nullptr;
            }
            break;
        case Kind::EnterSpan:
            if (!formats.isEmpty()) {
                QTextCharFormat format = formats.last();
                format.merge(spanFormat(event.type, event.first));
                formats.append(format);
                opened.append(event.type);
            }
            break;
        case Kind::LeaveSpan:
            if (formats.size() > 1 && opened.last() == event.type) {
                formats.removeLast();
                opened.removeLast();
            }
            break;
        case Kind::Text: {
            if (!cell) {
                break;
            }
            const QString& text = event.text;
            // Text in the look of the text before it goes on in its range: a range of its own for
            // each piece (each escaped "|" is one) made as many items of Qt's layout, each shaped
            // and looked up on its own (a cell of 512 Ki "\|" took 7 s to lay out).
            if (!cell->formats.isEmpty()
                && cell->formats.last().start + cell->formats.last().length == cell->text.size()
                && cell->formats.last().format == formats.last()) {
                cell->formats.last().length += int(text.size());
            } else {
                QTextLayout::FormatRange range;
                range.start = int(cell->text.size());
                range.length = int(text.size());
                range.format = formats.last();
                cell->formats.append(range);
            }
            cell->text += text;
            break;
        }
        }
    }
    for (QList<MarkdownTableModel::Cell>& row : table->rows) {
        while (row.size() < table->columns) {
            MarkdownTableModel::Cell empty;
            empty.format = base;
            row.append(empty);
        }
    }
    return table;
}

void MarkdownTableCapture::replay(MarkdownBuilder& builder) const
{
    const MD_BLOCK_TABLE_DETAIL table { _columns, _headRows, _bodyRows };
    builder.enterBlock(MD_BLOCK_TABLE, &table);
    for (const Event& event : _events) {
        switch (event.kind) {
        case Kind::EnterBlock: {
            const MD_BLOCK_TD_DETAIL cell { MD_ALIGN(event.align) };
            builder.enterBlock(event.type, &cell);
            break;
        }
        case Kind::LeaveBlock:
            builder.leaveBlock(event.type, nullptr);
            break;
        case Kind::EnterSpan: {
            const MarkdownCaptureAttribute first(event.first);
            const MarkdownCaptureAttribute second(event.second);
            if (event.type == MD_SPAN_A) {
                const MD_SPAN_A_DETAIL link { first.attribute(), second.attribute() };
                builder.enterSpan(event.type, &link);
            } else if (event.type == MD_SPAN_IMG) {
                const MD_SPAN_IMG_DETAIL image { first.attribute(), second.attribute() };
                builder.enterSpan(event.type, &image);
            } else {
                builder.enterSpan(event.type, nullptr);
            }
            break;
        }
        case Kind::LeaveSpan:
            builder.leaveSpan(event.type, nullptr);
            break;
        case Kind::Text:
            builder.text(event.type, event.text);
            break;
        }
    }
    builder.leaveBlock(MD_BLOCK_TABLE, &table);
}

} // namespace kestrine
