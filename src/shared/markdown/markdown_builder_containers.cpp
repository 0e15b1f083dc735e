#include "shared/markdown/markdown_builder.h"

#include "shared/markdown/markdown_renderer.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

#include <md4c.h>

#include <algorithm>

// The containers of a markdown text as the builder builds them: quotes as frames, lists as Qt's lists
// or with their markers written, items; and past kMarkdownMaxNesting, as FlatLevels.

namespace kestrine {

namespace {

// Qt marks every block of a list anew each time a block joins it (QTextList::add), so one QTextList
// of n items costs n² block lookups. A bulleted list goes on in a new QTextList of the same look every
// so many items; a numbered one cannot (Qt 6.4's lists count from 1 only), so a longer one writes all
// its numbers as text.
constexpr int kMarkdownBulletsPerQtList = 32;
constexpr int kMarkdownNumbersPerQtList = 512;

} // namespace

bool MarkdownBuilder::innermostIsItem() const
{
    if (!_flat.empty()) {
        return _flat.back().kind == FlatLevel::Kind::Item;
    }
    return !_containers.isEmpty() && _containers.last().kind == Container::Kind::Item;
}

bool MarkdownBuilder::onInnermostItemLine() const
{
    if (!innermostIsItem()) {
        return false;
    }
    return _flat.empty() ? _cursor.block() == _containers.last().block
                         : _cursor.block().fragmentIndex() == _flat.back().value;
}

void MarkdownBuilder::enterQuote()
{
    if (_nesting >= kMarkdownMaxNesting || !_flat.empty() || !takeFramePlace()) {
        // The quote's look is taken once, by the outermost quote.
        if (_quotes++ == 0) {
            pushFormat(_formats.quote());
        }
        if (!_flat.empty() && _flat.back().kind == FlatLevel::Kind::Quote) {
            ++_flat.back().value;
        } else {
            _flat.push_back({ .kind = FlatLevel::Kind::Quote, .value = 1 });
        }
        return;
    }
    ++_quotes;
    pushFormat(_formats.quote());
    ++_nesting;
    collapseFreeBlock();
    QTextFrame* frame = _cursor.insertFrame(_formats.quoteFrame());
    _containers.append({ .kind = Container::Kind::Quote, .frame = frame });
    _reuseBlock = true;
}

void MarkdownBuilder::leaveQuote()
{
    if (!_flat.empty()) {
        if (_flat.back().kind != FlatLevel::Kind::Quote) {
            return;
        }
        if (--_flat.back().value == 0) {
            _flat.pop_back();
        }
        if (--_quotes == 0) {
            popFormat();
        }
        return;
    }
    if (_containers.isEmpty() || _containers.last().kind != Container::Kind::Quote) {
        return;
    }
    --_quotes;
    popFormat();
    const Container quote = _containers.takeLast();
    --_nesting;
    // A QTextTable could end a quote; the block a table object leaves after it takes no room.
    if (_freeAfterTable && _reuseBlock && _cursor.block().length() <= 1) {
        _cursor.setBlockFormat(_formats.collapsed());
    }
    leaveFrame(quote.frame);
}

void MarkdownBuilder::enterList(bool ordered, unsigned start)
{
    // A list that opens before its item holds any text ("- 1. a", "- - a") stands on that item's line,
    // in a block that already belongs to the item's list. The free block a code block, a quote or a
    // table leaves after it in the item is a line of its own.
    const bool sharesLine = _reuseBlock && onInnermostItemLine();
    const int number = int(std::min(start, 999999999u));
    if (_nesting >= kMarkdownMaxNesting || !_flat.empty()) {
        _flat.push_back(
            { .kind = FlatLevel::Kind::List, .ordered = ordered, .sharesLine = sharesLine, .value = number });
        return;
    }
    _containers.append({ .kind = Container::Kind::List,
        .ordered = ordered,
        .nextNumber = number,
        .markersAsText = (ordered && start != 1) || sharesLine,
        .sharesLine = sharesLine });
    ++_nesting;
    ++_listLevels;
}

void MarkdownBuilder::enterItem(const void* detail)
{
    const auto* item = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
    Container* list = nullptr;
    // A flat list is read into a container for the while, and keeps what the item changed of it.
    Container flatList;
    if (!_flat.empty()) {
        if (const FlatLevel& level = _flat.back(); level.kind == FlatLevel::Kind::List) {
            flatList = { .kind = Container::Kind::List,
                .flat = true,
                .ordered = level.ordered,
                .nextNumber = level.value,
                .markersAsText = true,
                .sharesLine = level.sharesLine,
                .items = level.hasItems ? 1 : 0 };
            list = &flatList;
        }
    } else {
        for (qsizetype i = _containers.size() - 1; i >= 0; --i) {
            if (_containers[i].kind == Container::Kind::List) {
                list = &_containers[i];
                break;
            }
        }
    }
    const bool onParentLine = list && list->sharesLine && list->items == 0;
    QTextBlockFormat format = _formats.paragraph();
    format.setBottomMargin(format.bottomMargin() / 2);
    if (item->is_task) {
        const bool done = item->task_mark == 'x' || item->task_mark == 'X';
        format.setMarker(done ? QTextBlockFormat::MarkerType::Checked : QTextBlockFormat::MarkerType::Unchecked);
    }
    // The block joins its list as it is made: joining later costs Qt a format change more.
    const int joins = list ? listToJoin(*list) : -1;
    if (joins >= 0) {
        format.setObjectIndex(joins);
    }
    if (list && list->markersAsText && !onParentLine) {
        // The later items of a list that began on its parent's line line up with its first marker.
        format.setIndent(list->sharesLine && !list->flat ? listDepth() - 1 : listDepth());
    }
    startBlock(format);
    if (list && list->markersAsText) {
        _cursor.insertText(listMarkerText(*list), _spans.last());
    } else if (list && joins < 0) {
        list->listObject = _cursor.createList(_formats.list(list->ordered, listDepth() - 1))->objectIndex();
        list->listItems = 1;
    }
    if (list) {
        ++list->items;
    }
    if (list == &flatList) {
        _flat.back().value = flatList.nextNumber;
        _flat.back().hasItems = true;
    }
    if (_flat.empty()) {
        _containers.append({ .kind = Container::Kind::Item, .block = _cursor.block() });
    } else {
        _flat.push_back({ .kind = FlatLevel::Kind::Item, .value = _cursor.block().fragmentIndex() });
    }
    _reuseBlock = true;
}

int MarkdownBuilder::listToJoin(Container& list)
{
    if (list.markersAsText) {
        return -1;
    }
    auto* shown = list.listObject < 0 ? nullptr : qobject_cast<QTextList*>(_cursor.document()->object(list.listObject));
    if (shown && list.listItems < (list.ordered ? kMarkdownNumbersPerQtList : kMarkdownBulletsPerQtList)) {
        ++list.listItems;
        return list.listObject;
    }
    if (shown && list.ordered) {
        writeListNumbers(list, *shown);
    }
    return -1;
}

void MarkdownBuilder::writeListNumbers(Container& list, const QTextList& shown)
{
    QList<QTextBlock> items;
    for (int i = 0; i < shown.count(); ++i) {
        items.append(shown.item(i));
    }
    // Qt frees the list with its last block.
    list.listObject = -1;
    list.markersAsText = true;
    list.nextNumber = int(items.size()) + 1;
    QTextCursor cursor(_cursor.document());
    // From the last: every block that leaves the list has Qt mark the ones still in it.
    for (qsizetype i = items.size(); i-- > 0;) {
        QTextBlockFormat format = items[i].blockFormat();
        format.setObjectIndex(-1);
        format.setIndent(listDepth());
        cursor.setPosition(items[i].position());
        cursor.setBlockFormat(format);
        cursor.insertText(QStringLiteral("%1. ").arg(i + 1), items[i].charFormat());
    }
}

QString MarkdownBuilder::listMarkerText(Container& list) const
{
    if (list.ordered) {
        // Qt 6.4's lists cannot start at another number than 1: the numbers are written out.
        return QStringLiteral("%1. ").arg(list.nextNumber++);
    }
    // The glyphs of the bullet styles a list of that depth takes (disc, circle, square).
    static constexpr char16_t kBulletGlyphs[] = { u'\u2022', u'\u25E6', u'\u25AA' };
    return QString(QChar(kBulletGlyphs[std::max(listDepth() - 1, 0) % 3])) + QLatin1Char(' ');
}

void MarkdownBuilder::leaveItem()
{
    if (!innermostIsItem()) {
        return;
    }
    // An item that held nothing keeps its block to itself: the next block starts a new one.
    if (_reuseBlock && onInnermostItemLine()) {
        _reuseBlock = false;
    }
    if (_flat.empty()) {
        _containers.removeLast();
    } else {
        _flat.pop_back();
    }
}

} // namespace kestrine
