#pragma once

#include "shared/markdown/markdown_table_object.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>

#include <functional>
#include <utility>
#include <vector>

namespace kestrine {

class MarkdownBuilder;

// The alignment of a cell from md4c's (MD_ALIGN).
Qt::Alignment markdownCellAlignment(int align);

// Holds md4c's events of one table until the table ends, when the builder knows whether the table
// is small enough for one table object (only styled text in its cells) or needs a QTextTable, for
// which the events are played back.
class MarkdownTableCapture final {
public:
    // What a span changes in the text format, as the builder's spans do.
    using SpanFormat = std::function<QTextCharFormat(int type, const QString& href)>;

    explicit MarkdownTableCapture(const void* tableDetail);

    void enterBlock(int type, const void* detail);
    void leaveBlock(int type);
    // A link's address or a picture's source and title come decoded.
    void enterSpan(int type, const QString& first = {}, const QString& second = {});
    void leaveSpan(int type);
    void text(int type, const QString& text);

    // Only styled text: no active link, picture, formula or line break in any cell.
    bool isSimple() const { return _simple; }
    // The cells with their text formats, on top of `base` (header cells add `header`).
    MarkdownTablePointer model(const QTextCharFormat& base, const QTextCharFormat& header, const QColor& border,
        qreal padding, const SpanFormat& spanFormat) const;
    // Plays the events back into a builder, which then builds the table as it always did.
    void replay(MarkdownBuilder& builder) const;

private:
    enum class Kind { EnterBlock, LeaveBlock, EnterSpan, LeaveSpan, Text };
    struct Event {
        Kind kind = Kind::Text;
        int type = 0;
        int align = 0;
        QString text;
        QString first;
        QString second;
    };

    static Event event(Kind kind, int type);

    unsigned _columns = 0;
    unsigned _headRows = 0;
    unsigned _bodyRows = 0;
    QList<Event> _events;
    bool _simple = true;
    // Spans of emphasis and links met in the cell being read: past kMarkdownSpansPerBlock they are
    // not kept, so their text shows as the text around them, as in a paragraph.
    int _spansInCell = 0;
    // The spans open in the cell, each with whether it is kept.
    std::vector<std::pair<int, bool>> _openSpans;
};

} // namespace kestrine
