#pragma once

#include "core/design_system/widgets/app_card.h"

class QLabel;

namespace kestrine {

// A failure shown in place of what could not be loaded: its text form on a card in the error
// container colour.
class ErrorCard final : public AppCard {
    Q_OBJECT
public:
    explicit ErrorCard(const QString& text = QString(), QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ErrorCard)

    void setText(const QString& text);
    QString text() const;

private:
    QLabel* _label;
};

} // namespace kestrine
