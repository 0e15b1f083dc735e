/*
 * Draws a styled picture and derives the widget's height from its width. Style and picture feed
 * both the measuring and the painting, so a change to either asks the layout for a new height as
 * well as a repaint.
 */
#include "features/notes/presentation/widgets/note_image_content_widget.h"

#include <QPainter>

namespace kestrine {

NoteImageContentWidget::NoteImageContentWidget(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void NoteImageContentWidget::setStyle(const NoteImageStyle& style)
{
    _style = style;
    updateGeometry();
    update();
}

void NoteImageContentWidget::setPicture(const NoteImagePicture& picture)
{
    _picture = picture;
    updateGeometry();
    update();
}

int NoteImageContentWidget::heightForWidth(int width) const
{
    return std::min(_maxHeight, int(std::ceil(noteImageContentSize(width, _style, _picture).height())));
}

QSize NoteImageContentWidget::sizeHint() const
{
    return QSize(320, heightForWidth(320));
}

void NoteImageContentWidget::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QSizeF natural = noteImageContentSize(width(), _style, _picture);
    // A picture taller than the box is drawn at the width that makes it fit.
    double available = width();
    // At 300 wide and 240 high, a picture needing 600 is drawn 300 * 240 / 600 = 120 wide,
    // starting at x = 90 to stay centred.
    if (natural.height() > height() && natural.height() > 0) {
        available = width() * height() / natural.height();
    }
    paintNoteImageContent(painter, QRectF((width() - available) / 2, 0, available, height()), _style, _picture);
}

} // namespace kestrine
