/*
 * Turns income amounts, fee rates and timestamps into display text, keeping no state.
 */
#include "features/income/domain/income_format.h"

#include "core/text/text_util.h"

namespace kestrine::income_format {

QString amount(double value)
{
    return text::toFixed(value, 2);
}

QString whole(double value)
{
    return text::toFixed(value, 0);
}

QString percent(double rate)
{
    return text::toFixed(rate * 100, 0) + QLatin1Char('%');
}

QString minimum(double value)
{
    const QString cents = text::toFixed(value, 2);
    // The check is made on the rounded text, so 9.999 becomes "10.00" and then "10".
    return cents.endsWith(QLatin1String(".00")) ? cents.chopped(3) : cents;
}

QString datePart(const QString& time)
{
    const qsizetype at = time.indexOf(QLatin1Char('T'));
    return at < 0 ? time : time.left(at);
}

} // namespace kestrine::income_format
