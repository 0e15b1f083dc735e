/*
 * Maps category and frequency keys to badge colours and makes translucent variants of a colour.
 * Keys match exactly, case included, and a missing key is treated like an empty one.
 */
#include "features/vocabulary/presentation/vocabulary_style.h"

namespace kestrine {

QColor VocabularyStyle::categoryColor(const std::optional<QString>& key)
{
    const QString value = key.value_or(QString());
    if (value == QLatin1String("academic")) {
        return AppColors::color(kPurple);
    }
    // Both keys share blue, so only the label tells them apart.
    if (value == QLatin1String("business") || value == QLatin1String("financial")) {
        return AppColors::color(kBlue);
    }
    if (value == QLatin1String("technology")) {
        return AppColors::color(kCyan);
    }
    if (value == QLatin1String("medical")) {
        return AppColors::color(kRed);
    }
    if (value == QLatin1String("legal")) {
        return AppColors::color(kAmber);
    }
    if (value == QLatin1String("emotion")) {
        return AppColors::color(kPink);
    }
    if (value == QLatin1String("daily")) {
        return AppColors::color(kGrey);
    }
    return outline();
}

QColor VocabularyStyle::frequencyColor(const std::optional<QString>& key)
{
    const QString value = key.value_or(QString());
    if (value == QLatin1String("high")) {
        return AppColors::color(kRed);
    }
    if (value == QLatin1String("medium")) {
        return AppColors::color(kAmber);
    }
    return outline();
}

// Works on a copy and replaces the alpha rather than scaling it, so an already translucent colour
// also ends at the given value. alpha has to lie between 0 and 1.
QColor VocabularyStyle::faint(const QColor& color, double alpha)
{
    QColor ground = color;
    ground.setAlphaF(float(alpha));
    return ground;
}

} // namespace kestrine
