/*
 * Computes row heights, places the boxes of a row's buttons and draws rows, for a dense desktop
 * tree and a roomier phone list. The functions keep no state between calls; each works from the
 * row, the rectangle and the look it is given. paint() takes its button boxes from buttons(), so a
 * caller that tests clicks with the same rectangle and phone flag finds them where the icons were
 * drawn. Drawing runs from the ground to the leading icon, then takes space from the right for
 * buttons, arrow and count, and elides the title into what remains.
 */
#include "features/notes/presentation/library/notes_row_painter.h"

#include "core/design_system/icons/material_icons.h"
#include "features/notes/presentation/library/notes_library_style.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace kestrine {

namespace {

namespace style = notes_library_style;

const QString kNotesRowUntitledNote = QStringLiteral("未命名笔记");
const QString kNotesRowUntitledBook = QStringLiteral("未命名书籍");
const QString kNotesRowUntitledChapter = QStringLiteral("未命名章节");

// Sizes are in pixels, not points, so text keeps fitting the fixed pixel heights of height()
// whatever the screen's DPI.
QFont notesRowFont(int pixelSize, bool semiBold = false)
{
    QFont font;
    font.setPixelSize(pixelSize);
    if (semiBold) {
        font.setWeight(QFont::DemiBold);
    }
    return font;
}

// Icons are characters of an icon font, drawn as centred text. This leaves the painter with the
// icon's font and pen, so callers must set their own again before drawing text.
void notesRowIcon(QPainter& painter, const QRect& box, char16_t glyph, int size, const QColor& color)
{
    painter.setFont(MaterialIcons::font(IconStyle::Filled, size));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

// Chooses the leading icon. Header, message, progress and gap rows never get here, because paint()
// returns before asking; notes take the default branch.
char16_t notesRowGlyph(const NotesRow& row)
{
    switch (row.kind) {
    case NotesRow::Kind::Folder:
    case NotesRow::Kind::SubFolder:
        return row.expanded ? style::kIconFolderOpen : style::kIconFolder;
    case NotesRow::Kind::Book:
        return row.expanded ? style::kIconAutoStories : style::kIconMenuBook;
    case NotesRow::Kind::Chapter:
        return icons::kArticle;
    default:
        return row.encrypted ? icons::kLock : icons::kDescription;
    }
}

} // namespace

int NotesRowPainter::height(const NotesRow& row, bool phone)
{
    switch (row.kind) {
    case NotesRow::Kind::Header:
        return phone ? 34 : 30;
    case NotesRow::Kind::Message:
        return phone ? 40 : 26;
    case NotesRow::Kind::Progress:
        return phone ? 40 : 20;
    case NotesRow::Kind::Gap:
        // A gap uses its indent as its height: an indent of 12 gives 12 pixels, while zero or less
        // falls back to 8.
        return row.indent > 0 ? row.indent : 8;
    case NotesRow::Kind::Folder:
    case NotesRow::Kind::SubFolder:
        return phone ? 56 : 32;
    case NotesRow::Kind::Book:
        return phone ? 52 : 30;
    case NotesRow::Kind::Chapter:
        // A desktop chapter with a detail grows from 30 to 40, since paint() then stacks two
        // lines; on the phone 44 serves both.
        return phone ? 44 : (row.detail.isEmpty() ? 30 : 40);
    case NotesRow::Kind::Note:
        return phone ? (row.detail.isEmpty() ? 48 : 60) : (row.detail.isEmpty() ? 30 : 40);
    }
    return 30;
}

// The boxes are in the coordinates of `rect`, listed from the right edge inward. On the desktop
// only a header with `headerAdd` has a button, so other rows there return an empty list.
std::vector<std::pair<NotesRow::Button, QRect>> NotesRowPainter::buttons(
    const NotesRow& row, const QRect& rect, bool phone)
{
    std::vector<std::pair<NotesRow::Button, QRect>> result;
    const int size = phone ? 40 : 22;
    // QRect::right() is the last pixel inside, hence the + 1. With a rectangle of x 0 to 299 on a
    // phone, at(0) spans 252 to 291 and at(1) 212 to 251: the boxes touch, and 8 pixels stay free
    // at the right.
    const auto at = [&](int fromRight) {
        return QRect(rect.right() - 8 - fromRight * size - size + 1, rect.center().y() - size / 2, size, size);
    };
    if (row.kind == NotesRow::Kind::Header && row.headerAdd) {
        result.emplace_back(NotesRow::Button::HeaderAdd, at(0));
    } else if (phone && row.kind == NotesRow::Kind::Folder) {
        result.emplace_back(NotesRow::Button::Open, at(0));
        result.emplace_back(NotesRow::Button::Menu, at(1));
    } else if (phone && row.kind == NotesRow::Kind::Book) {
        result.emplace_back(NotesRow::Button::Delete, at(0));
        result.emplace_back(NotesRow::Button::Expand, at(1));
    } else if (phone && row.kind == NotesRow::Kind::Note) {
        result.emplace_back(NotesRow::Button::Menu, at(0));
    }
    return result;
}

void NotesRowPainter::paint(QPainter& painter, const QRect& rect, const NotesRow& row, const NotesRowLook& look)
{
    // Each return below must restore first, or the opacity and render hint set here would carry
    // over to the next row drawn with this painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.dragging) {
        painter.setOpacity(0.4);
    }
    const bool phone = look.phone;
    const QColor muted = AppColors::color(style::kMutedText);
    // Ink and weight of a plain row; a drop or a selection replaces both below, before the icon
    // and the title use them.
    QColor ink = AppColors::color(style::kText);
    bool semiBold = false;

    if (row.kind == NotesRow::Kind::Header) {
        painter.setFont(notesRowFont(phone ? 13 : 12, true));
        painter.setPen(muted);
        painter.drawText(rect.adjusted(phone ? 16 : 12, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, row.text);
        // A header can have no button but HeaderAdd, so the glyph need not be chosen by button.
        for (const auto& [button, box] : buttons(row, rect, phone)) {
            notesRowIcon(painter, box, icons::kAdd, 16, muted);
        }
        painter.restore();
        return;
    }
    if (row.kind == NotesRow::Kind::Message) {
        painter.setFont(notesRowFont(phone ? 14 : 11));
        // The error colour is used on the phone only; a desktop error message stays muted.
        painter.setPen(row.error && phone ? AppColors::color(style::kErrorText) : muted);
        painter.drawText(rect.adjusted(row.indent, 0, -8, 0),
            (phone ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, row.text);
        painter.restore();
        return;
    }
    if (row.kind == NotesRow::Kind::Progress) {
        // The filled part is a fixed third, not a measured share: with a width of 300 and an
        // indent of 20 the track is 264 wide and 88 of it is solid.
        const QRect bar(rect.left() + row.indent, rect.center().y() - 1, rect.width() - row.indent - 16, 3);
        painter.fillRect(bar, AppColors::withOpacity(style::kAccent, 0.25));
        painter.fillRect(QRect(bar.left(), bar.top(), bar.width() / 3, bar.height()), AppColors::color(style::kAccent));
        painter.restore();
        return;
    }
    if (row.kind == NotesRow::Kind::Gap) {
        painter.restore();
        return;
    }

    const QRect inner = phone ? rect.adjusted(8, 2, -8, -2) : rect.adjusted(4, 1, -4, -1);
    // A drop target outranks the selection, so a selected row under a drag shows the drop colour
    // alone.
    if (look.dragOver != NotesRowLook::DragOver::None) {
        const QRgb drop = look.dragOver == NotesRowLook::DragOver::Doc ? style::kAccent : style::kFolderDrop;
        QColor ground = AppColors::color(drop);
        // Only the ground fades in: at a progress of 0.5 it has half its alpha, while outline and
        // title already have the full drop colour.
        ground.setAlpha(int(style::kDropGroundAlpha * look.dropProgress));
        painter.setBrush(ground);
        painter.setPen(QPen(AppColors::color(drop), 1.5));
        // The inset is half the 1.5 pen width, which keeps the whole stroke inside `inner`.
        painter.drawRoundedRect(QRectF(inner).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        ink = AppColors::color(drop);
        semiBold = true;
    } else if (row.selected) {
        QColor ground = AppColors::color(style::kAccent);
        ground.setAlpha(style::kSelectedGroundAlpha);
        painter.setBrush(ground);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(inner, 6, 6);
        ink = AppColors::color(style::kAccent);
        semiBold = true;
    }
    if (look.focused) {
        // The brush of the ground may still be set; without clearing it the focus outline would
        // fill the row a second time.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppColors::withOpacity(style::kAccent, 0.6), 1, Qt::DotLine));
        painter.drawRoundedRect(QRectF(inner).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

    const int iconSize = phone ? (row.kind == NotesRow::Kind::Folder ? 22 : 20) : 16;
    // The box spans the full row height, so centring the glyph in it also centres it vertically.
    const QRect iconBox(rect.left() + row.indent, rect.top(), iconSize + 4, rect.height());
    const bool folderLike = row.kind == NotesRow::Kind::Folder || row.kind == NotesRow::Kind::SubFolder;
    QColor iconColor = ink;
    // For a selected row or a drop target the icon keeps the ink chosen above, matching the title.
    if (!row.selected && look.dragOver == NotesRowLook::DragOver::None) {
        iconColor = folderLike ? AppColors::color(style::kAccent) : muted;
    }
    notesRowIcon(painter, iconBox, notesRowGlyph(row), iconSize, iconColor);

    // The limit that text may reach. Each item placed from here on moves it left, so their order
    // fixes their positions: for a phone folder ending at x 299 it goes from 291 to 250 and then
    // to 210.
    int right = rect.right() - 8;
    const auto rowButtons = buttons(row, rect, phone);
    for (const auto& [button, box] : rowButtons) {
        right = std::min(right, box.left() - 2);
        char16_t glyph = style::kIconMoreVert;
        if (button == NotesRow::Button::Open) {
            glyph = icons::kArrowForward;
        } else if (button == NotesRow::Button::Expand) {
            glyph = row.expanded ? style::kIconExpandLess : style::kIconExpandMore;
        } else if (button == NotesRow::Button::Delete) {
            glyph = icons::kDelete;
        }
        notesRowIcon(painter, box, glyph, 20, muted);
    }
    // Desktop folders and books: the count and an arrow at the right end.
    if (!phone && (folderLike || row.kind == NotesRow::Kind::Book)) {
        const QRect arrow(right - 16, rect.top(), 16, rect.height());
        notesRowIcon(painter, arrow, row.expanded ? style::kIconExpandLess : style::kIconExpandMore, 16, muted);
        right = arrow.left() - 4;
    }
    if (phone && row.kind == NotesRow::Kind::SubFolder) {
        const QRect arrow(right - 20, rect.top(), 20, rect.height());
        notesRowIcon(painter, arrow, icons::kChevronRight, 20, muted);
        right = arrow.left() - 4;
    }
    const bool countAtRight = folderLike || row.kind == NotesRow::Kind::Book;
    // Placed after the arrow, so the count stands to the left of it. The font must be set before
    // measuring, or the width would be that of another size.
    if (countAtRight && !row.detail.isEmpty()) {
        painter.setFont(notesRowFont(phone ? 12 : 11));
        painter.setPen(muted);
        const int width = QFontMetrics(painter.font()).horizontalAdvance(row.detail) + 2;
        painter.drawText(
            QRect(right - width, rect.top(), width, rect.height()), Qt::AlignVCenter | Qt::AlignRight, row.detail);
        right -= width + 6;
    }

    const int textLeft = iconBox.right() + 6;
    // Folders and books have already drawn their detail at the right; for the other kinds it goes
    // under the title.
    const bool twoLines = !countAtRight && !row.detail.isEmpty();
    const int titleSize = phone ? 15 : (row.kind == NotesRow::Kind::Book ? 13 : (folderLike ? 13 : 12));
    QFont titleFont = notesRowFont(titleSize, semiBold);
    painter.setFont(titleFont);
    painter.setPen(ink);
    // The desktop draws the text as it is, even when empty; only the phone puts in a placeholder.
    const QString title = phone ? NotesRowPainter::shownTitle(row) : row.text;
    const QFontMetrics metrics(titleFont);
    // In a narrow row the trailing items can push `right` past `textLeft`; the clamp keeps the
    // eliding width from going negative.
    const QString elided = metrics.elidedText(title, Qt::ElideRight, std::max(0, right - textLeft));
    if (!twoLines) {
        painter.drawText(
            QRect(textLeft, rect.top(), right - textLeft, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
    } else {
        const int lineGap = 2;
        const int detailSize = phone ? 12 : 10;
        // Both lines are centred as one block. With a title height of 20 on the phone it is 20 + 2
        // + 12 + 4 = 38 high, so in a 60-pixel row it starts 11 below the top.
        const int total = metrics.height() + lineGap + detailSize + 4;
        const int top = rect.top() + (rect.height() - total) / 2;
        painter.drawText(
            QRect(textLeft, top, right - textLeft, metrics.height()), Qt::AlignVCenter | Qt::AlignLeft, elided);
        painter.setFont(notesRowFont(detailSize));
        painter.setPen(muted);
        painter.drawText(QRect(textLeft, top + metrics.height() + lineGap, right - textLeft, detailSize + 4),
            Qt::AlignVCenter | Qt::AlignLeft, row.detail);
    }
    painter.restore();
}

QString NotesRowPainter::shownTitle(const NotesRow& row)
{
    if (!row.text.isEmpty()) {
        return row.text;
    }
    switch (row.kind) {
    case NotesRow::Kind::Note:
        return kNotesRowUntitledNote;
    case NotesRow::Kind::Book:
        return kNotesRowUntitledBook;
    case NotesRow::Kind::Chapter:
        return kNotesRowUntitledChapter;
    // Kinds without a placeholder give back the empty text.
    default:
        return row.text;
    }
}

QPixmap NotesRowPainter::noteDragImage(const QString& title, bool encrypted, qreal devicePixelRatio)
{
    const QFont font = notesRowFont(12);
    const QString text = title.isEmpty() ? kNotesRowUntitledNote : title;
    // The 44 covers the 28 before the text and 16 after it: a 100-pixel title gives a card of 144
    // with a text box of 108. At the cap of 240 the box is 204 and longer titles are elided.
    const int width = std::min(240, QFontMetrics(font).horizontalAdvance(text) + 44);
    // Allocated in device pixels but drawn in logical ones: a width of 240 at ratio 2 makes a 480
    // by 64 image that still measures 240 by 32.
    QPixmap pixmap(QSize(width, 32) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined, so the area around the rounded card has to be cleared.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel margin leaves room for the shadow, which is shifted down by 1.5 and ends at 31.5
    // of 32.
    const QRectF card(2, 2, width - 4, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::color(style::kDragShadow));
    painter.drawRoundedRect(card.translated(0, 1.5), 6, 6);
    painter.setBrush(AppColors::color(style::kDragCardBackground));
    painter.drawRoundedRect(card, 6, 6);
    notesRowIcon(painter, QRect(8, 2, 18, 28), encrypted ? icons::kLock : icons::kDescription, 14,
        AppColors::color(style::kAccent));
    painter.setFont(font);
    painter.setPen(AppColors::color(style::kText));
    painter.drawText(QRect(28, 2, width - 36, 28), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(text, Qt::ElideRight, width - 36));
    return pixmap;
}

} // namespace kestrine
