/*
 * Turns a double into text in two steps. NaN, the infinities and zero are answered at once, since
 * they have no digits to place. Any other magnitude is split into its shortest digits and the
 * position of the decimal point, and that position alone decides between plain and exponent form.
 * The sign is taken off first and put back last, so both halves work on magnitudes.
 */
#include "core/text/real_text.h"

#include <charconv>
#include <cmath>

namespace kestrine::text {

namespace {

// Shortest round-trip digits and decimal exponent: value = 0.<digits> × 10^exponent.
struct RealTextDigits {
    QString digits;
    int exponent = 0;
};

RealTextDigits realTextShortestDigits(double magnitude)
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
    // Scientific form has one digit before its point and this one has none, hence the added 1: 120
    // is "1.2e+02", which gives digits "12" and exponent 3.
    return RealTextDigits { mantissa, text.mid(e + 1).toInt() + 1 };
}

} // namespace

QString shortestReal(double value)
{
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
    }
    // The sign bit is read because negative zero is not below zero; it comes out as "-0.0".
    const QString sign = std::signbit(value) ? QStringLiteral("-") : QString();
    if (value == 0) {
        return sign + QStringLiteral("0.0");
    }
    const RealTextDigits d = realTextShortestDigits(std::fabs(value));
    const int k = int(d.digits.size());
    const int n = d.exponent;
    QString body;
    if (k <= n && n <= 21) {
        body = d.digits + QString(n - k, QLatin1Char('0')) + QStringLiteral(".0");
    } else if (0 < n && n <= 21) {
        body = d.digits.left(n) + QLatin1Char('.') + d.digits.mid(n);
    } else if (-6 < n && n <= 0) {
        // 0.05 has digits "5" and exponent -1, so one zero goes in: "0.05".
        body = QStringLiteral("0.") + QString(-n, QLatin1Char('0')) + d.digits;
    } else {
        const QString exponent
            = (n - 1 >= 0 ? QStringLiteral("e+") : QStringLiteral("e-")) + QString::number(std::abs(n - 1));
        body = k == 1 ? d.digits + exponent : d.digits.left(1) + QLatin1Char('.') + d.digits.mid(1) + exponent;
    }
    return sign + body;
}

} // namespace kestrine::text
