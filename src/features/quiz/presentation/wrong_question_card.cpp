/*
 * Builds one tappable row of the wrong-question list from an entry. The constructor fills in the
 * stem and the count line, and nothing here changes them later, so a changed entry needs a new
 * card. The id is kept so that the owner can tell which entry a card stands for.
 */
#include "features/quiz/presentation/wrong_question_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/text_label.h"
#include "features/quiz/presentation/quiz_style.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kestrine {

namespace {

const QString kWrongCountLine = QStringLiteral("%1 · 错 %2 次");

} // namespace

WrongQuestionCard::WrongQuestionCard(const WrongQuestionItem& item, QWidget* parent)
    : TappableCard(parent)
    , _wrongId(item.wrongId)
{
    setObjectName(QStringLiteral("wrongQuestionCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 24, 12);
    row->setSpacing(16);

    auto* icon = new QLabel(QString(QChar(icons::kErrorOutline)), this);
    icon->setFont(MaterialIcons::font(IconStyle::Filled, 24));
    icon->setFixedSize(24, 24);
    setLabelColor(icon, QuizStyle::secondaryText());
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _title = new ElidedLabel(2, this);
    _title->setObjectName(QStringLiteral("wrongQuestionTitle"));
    _title->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
    _title->setColor(QuizStyle::bodyText());
    _title->setText(item.stem);
    texts->addWidget(_title);
    _subtitle = textLabel(subtitleOf(item), AppTypography::Role::BodyMedium, QuizStyle::secondaryText(), this);
    _subtitle->setObjectName(QStringLiteral("wrongQuestionSubtitle"));
    texts->addWidget(_subtitle);
    // Stretch 1 hands the texts all the width left beside the icon, which stays at its fixed 24
    // pixels.
    row->addLayout(texts, 1);
}

QString WrongQuestionCard::subtitleOf(const WrongQuestionItem& item)
{
    // The kind goes into %1 first, then the count into %2. Only a missing count becomes 1; a count
    // of 0 is shown as 0.
    return kWrongCountLine.arg(questionTypeLabel(item.type)).arg(item.wrongCount.value_or(1));
}

QString WrongQuestionCard::title() const
{
    return _title->text();
}

QString WrongQuestionCard::subtitle() const
{
    return _subtitle->text();
}

} // namespace kestrine
