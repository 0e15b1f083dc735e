/*
 * Makes a small text label and colours it as a tag, keeping the last colour in a property of the
 * label so that later calls can compare with it.
 */
#include "features/vocabulary/presentation/vocabulary_badges.h"

#include "core/design_system/tokens/app_typography.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QLabel>
#include <QVariant>

namespace kestrine {

QLabel* vocabularyTagBadge(QWidget* parent)
{
    auto* badge = new QLabel(parent);
    badge->setObjectName(QStringLiteral("vocabularyTag"));
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(AppTypography::font(AppTypography::Role::LabelSmall));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

void setVocabularyTag(QLabel* badge, const QString& label, const QColor& color)
{
    badge->setText(label);
    // A style sheet costs a parse and a polish: set it only when the colour changes.
    const QVariant shown = badge->property("tagColor");
    // A new badge has no tagColor yet, so its first colour is always applied.
    if (shown.isValid() && shown.value<QColor>() == color) {
        return;
    }
    badge->setProperty("tagColor", color);
    // HexArgb also writes the alpha of the ground, which name() alone leaves out.
    badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 6px; }")
                             .arg(color.name(), VocabularyStyle::faint(color).name(QColor::HexArgb)));
}

} // namespace kestrine
