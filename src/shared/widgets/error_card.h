#pragma once

#include "core/design_system/widgets/app_card.h"

#include <QStringList>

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

// Whether a page shows `failure` already, higher up; notes it in `shown` as shown. One cause (the
// service cannot be reached, say) fails every load of a page at once, and the learner reads it once.
bool failureShownAbove(QStringList& shown, const QString& failure);

} // namespace kestrine
