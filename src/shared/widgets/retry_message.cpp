/*
 * Wraps an ErrorLine and passes its retry click on as a signal of its own, so the owner decides
 * what to load again. A separate helper places a widget near the top of a box.
 */
#include "shared/widgets/retry_message.h"

#include "shared/widgets/error_line.h"

#include <QVBoxLayout>

namespace kestrine {

namespace {

constexpr int kTopCenteredGap = 48;

} // namespace

RetryMessage::RetryMessage(const QString& message, const QString& retryLabel, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _line = new ErrorLine(message, this);
    _line->setRetryLabel(retryLabel);
    connect(_line, &ErrorLine::retryClicked, this, &RetryMessage::retryClicked);
    column->addWidget(_line);
}

QPushButton* RetryMessage::retryButton() const
{
    return _line->retryButton();
}

QWidget* topCentered(QWidget* child, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, kTopCenteredGap, 0, 0);
    child->setParent(box);
    column->addWidget(child, 0, Qt::AlignHCenter);
    // Takes the height left below the child, which holds it 48 pixels from the top instead of
    // spreading it over the box.
    column->addStretch(1);
    return box;
}

} // namespace kestrine
