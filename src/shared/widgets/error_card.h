#pragma once

#include "core/design_system/widgets/app_card.h"

namespace kestrine {

class ErrorLine;

// A failure shown in place of what could not be loaded: the error line (icon, sentence, retry when
// there is one) on a card in the error container colour.
class ErrorCard final : public AppCard {
    Q_OBJECT
public:
    explicit ErrorCard(const QString& text = QString(), QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ErrorCard)

    void setText(const QString& text);
    QString text() const;
    ErrorLine* line() const { return _line; }

private:
    ErrorLine* _line;
};

} // namespace kestrine
