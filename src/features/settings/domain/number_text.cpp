#include "features/settings/domain/number_text.h"

#include "core/text/text_util.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace kestrine::number_text {

namespace {

// Shortest round-trip digits and decimal exponent: value = 0.<digits> × 10^exponent.
struct NumberTextDigits {
    QString digits;
    int exponent = 0;
};

NumberTextDigits numberTextShortestDigits(double magnitude)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    QString mantissa = text.left(e);
    mantissa.remove(QLatin1Char('.'));
    while (mantissa.size() > 1 && mantissa.endsWith(QLatin1Char('0'))) {
        mantissa.chop(1);
    }
    return NumberTextDigits { mantissa, text.mid(e + 1).toInt() + 1 };
}

} // namespace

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
        value = match.captured(2).toLongLong(&ok, 16);
        if (match.captured(1) == QLatin1String("-")) {
            value = -value;
        }
    }
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return int(value);
}

QString formatReal(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    }
    const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
    if (value == 0) {
        return sign + QStringLiteral("0.0");
    }
    const NumberTextDigits d = numberTextShortestDigits(std::fabs(value));
    const int k = int(d.digits.size());
    const int n = d.exponent;
    QString body;
    if (k <= n && n <= 21) {
        body = d.digits + QString(n - k, QLatin1Char('0')) + QStringLiteral(".0");
    } else if (0 < n && n <= 21) {
        body = d.digits.left(n) + QLatin1Char('.') + d.digits.mid(n);
    } else if (-6 < n && n <= 0) {
        body = QStringLiteral("0.") + QString(-n, QLatin1Char('0')) + d.digits;
    } else {
        const QString exponent
            = (n - 1 >= 0 ? QStringLiteral("e+") : QStringLiteral("e-")) + QString::number(std::abs(n - 1));
        body = k == 1 ? d.digits + exponent : d.digits.left(1) + QLatin1Char('.') + d.digits.mid(1) + exponent;
    }
    return sign + body;
}

} // namespace kestrine::number_text
