/*
 * Turns field text into numbers and back. Both parsers trim the text and match it against a strict
 * pattern before Qt converts it, so the patterns decide which spellings count, and anything else
 * gives none.
 */
#include "features/settings/domain/number_text.h"

#include "core/text/real_text.h"
#include "core/text/text_util.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kestrine::number_text {

std::optional<double> parseReal(const QString& text)
{
    static const QRegularExpression decimal(
        QStringLiteral("^[+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    static const QRegularExpression special(
        QStringLiteral("^([+-]?)(?:infinity|inf|nan)$"), QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text::trim(text);
    if (const QRegularExpressionMatch match = special.match(trimmed); match.hasMatch()) {
        if (trimmed.contains(QLatin1String("nan"), Qt::CaseInsensitive)) {
            return std::numeric_limits<double>::quiet_NaN();
        }
        const double infinity = std::numeric_limits<double>::infinity();
        return match.captured(1) == QLatin1String("-") ? -infinity : infinity;
    }
    if (!decimal.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    // Qt reports overflow as a failure but still returns an infinity, so "1e999" is accepted here.
    // The pattern has already matched, which leaves underflow such as "1e-999" for the line below.
    if (ok || std::isinf(value)) {
        return value;
    }
    // Below the smallest real: zero of the same sign.
    return trimmed.startsWith(QLatin1Char('-')) ? -0.0 : 0.0;
}

std::optional<int> parseInteger(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hexadecimal(QStringLiteral("^([+-]?)0[xX]([0-9a-fA-F]+)$"));
    const QString trimmed = text::trim(text);
    bool ok = false;
    qlonglong value = 0;
    if (decimal.match(trimmed).hasMatch()) {
        value = trimmed.toLongLong(&ok, 10);
    } else if (const QRegularExpressionMatch match = hexadecimal.match(trimmed); match.hasMatch()) {
        // The sign and the "0x" are left out of the captured digits, so the sign is applied
        // afterwards.
        value = match.captured(2).toLongLong(&ok, 16);
        if (match.captured(1) == QLatin1String("-")) {
            value = -value;
        }
    }
    // Text that matched neither pattern also ends here, as ok is still false. The wider type lets
    // "-0x80000000" become 2147483648 and then -2147483648, the smallest int, while "0x80000000"
    // is refused.
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(value);
}

QString formatReal(double value)
{
    return text::shortestReal(value);
}

} // namespace kestrine::number_text
