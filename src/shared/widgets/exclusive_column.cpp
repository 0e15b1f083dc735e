/*
 * Keeps its views in one vertical layout with one of them shown; the layout gives hidden widgets
 * no room, so they add no height.
 */
#include "shared/widgets/exclusive_column.h"

#include <QVBoxLayout>

namespace kestrine {

ExclusiveColumn::ExclusiveColumn(QWidget* parent)
    : QWidget(parent)
{
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(0);
}

void ExclusiveColumn::addView(QWidget* view)
{
    view->setParent(this);
    _layout->addWidget(view);
    if (!_current) {
        _current = view;
    } else {
        view->hide();
    }
}

void ExclusiveColumn::setCurrentWidget(QWidget* view)
{
    if (view == _current || !view || view->parentWidget() != this) {
        return;
    }
    // The old view is hidden first, so two never count towards the height together.
    if (_current) {
        _current->hide();
    }
    _current = view;
    _current->show();
}

} // namespace kestrine
