/*
 * Builds a tile's widgets once and refills them for whichever card it is given, so one tile can
 * show different cards over its life. setCard stores the card before it touches the widgets, and
 * the tick and tap handlers take the id from that stored card when they fire. Callers learn of
 * either through tickChanged and opened.
 */
#include "features/study/presentation/study_card_tile.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/study/presentation/study_style.h"
#include "shared/widgets/elided_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kTileNoAnswer = QStringLiteral("尚未填写释义，点击编辑");

} // namespace

StudyCardTile::StudyCardTile(QWidget* parent)
    : TappableCard(parent)
{
    setObjectName(QStringLiteral("cardTile"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    _tick = new QCheckBox(this);
    _tick->setObjectName(QStringLiteral("cardTick"));
    connect(_tick, &QCheckBox::toggled, this, &StudyCardTile::onTick);
    row->addWidget(_tick, 0, Qt::AlignVCenter);
    _icon = new QLabel(this);
    _icon->setPixmap(
        MaterialIcons::icon({ StudyStyle::kCardIcon, IconStyle::Filled }, StudyStyle::accent()).pixmap(24, 24));
    row->addWidget(_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _quote = new ElidedLabel(2, this);
    _quote->setObjectName(QStringLiteral("cardQuote"));
    _quote->setFont(AppTypography::font(AppTypography::Role::TitleSmall));
    _quote->setColor(StudyStyle::bodyText());
    texts->addWidget(_quote);
    _answer = new ElidedLabel(2, this);
    _answer->setObjectName(QStringLiteral("cardAnswer"));
    _answer->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    _answer->setColor(StudyStyle::secondaryText());
    texts->addWidget(_answer);
    row->addLayout(texts, 1);
    connect(this, &TappableCard::tapped, this, &StudyCardTile::onTapped);
}

void StudyCardTile::setCard(const CardInfo& card, bool candidates, bool ticked)
{
    _card = card;
    _tick->setVisible(candidates);
    _icon->setVisible(!candidates);
    {
        // Without the blocker, a refill that flips the box would fire toggled, and onTick would
        // report a tick the learner never made.
        const QSignalBlocker blocker(_tick);
        _tick->setChecked(ticked);
    }
    _quote->setText(card.quote);
    // The placeholder goes to the label only; `_card.answer` stays empty, so card() still tells
    // that no meaning was written.
    _answer->setText(card.answer.isEmpty() ? kTileNoAnswer : card.answer);
}

void StudyCardTile::onTick(bool ticked)
{
    Q_EMIT tickChanged(_card.id, ticked);
}

void StudyCardTile::onTapped()
{
    Q_EMIT opened(_card.id);
}

} // namespace kestrine
