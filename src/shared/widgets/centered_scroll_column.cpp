/*
 * Nests a column of limited width in a padded row inside a scroll area that scrolls only
 * vertically.
 */
#include "shared/widgets/centered_scroll_column.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestrine {

CenteredScrollColumn::CenteredScrollColumn(int maxWidth, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* viewport = new QWidget();
    viewport->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(viewport);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(0);
    row->addStretch(0);
    _content = new QWidget(viewport);
    _content->setMaximumWidth(maxWidth);
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    auto* holder = new QVBoxLayout();
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(_content);
    holder->addStretch(1);
    row->addLayout(holder, 1);
    row->addStretch(0);
    // The inner widget has its layouts before it is handed over, and the scroll area owns it from
    // here on.
    setWidget(viewport);
    // "this->" is needed: the local variable, which is the scrolled widget, hides the method of
    // the same name.
    this->viewport()->setAutoFillBackground(false);
}

} // namespace kestrine
