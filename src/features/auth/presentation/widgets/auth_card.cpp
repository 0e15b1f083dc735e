/*
 * Builds the framed card of the account forms and the scrolling column that holds it. The
 * constructor lays out title and subtitle, then an empty inner layout that callers fill through
 * body(). addFooter appends to that same layout, so its place depends on when it is called.
 * authScrollColumn takes a finished card, puts a new header above it and hands back both the
 * scroll area and the header.
 */
#include "features/auth/presentation/widgets/auth_card.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/auth_style.h"
#include "features/auth/presentation/widgets/brand_header.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

AuthCard::AuthCard(const QString& title, const QString& subtitle, QWidget* parent)
    : QFrame(parent)
    , _body(new QVBoxLayout())
{
    setObjectName(QStringLiteral("authCard"));
    // The two-string arg call fills %1 and %2 together, then the integer goes to the lowest marker
    // left, %3. The #authCard selector keeps the border and background off the child widgets.
    setStyleSheet(QStringLiteral("#authCard { background: %1; border: 1px solid %2; border-radius: %3px; }")
                      .arg(AppColors::css(AppColors::kCardBackground), AppColors::css(auth_style::kCardBorder))
                      .arg(auth_style::kCardRadius));
    setMaximumWidth(auth_style::kCardMaxWidth);
    // As tall as its rows at the width it gets: on a phone the line under the title wraps, and a
    // height capped at the one-line size would squeeze the text fields and cut off their boxes.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The card takes ownership of the effect; a widget holds one graphics effect at a time, so
    // setting another would delete this shadow.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 10);
    shadow->setColor(AppColors::color(auth_style::kCardShadow));
    setGraphicsEffect(shadow);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 28);
    layout->setSpacing(6);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    QFont titleFont = AppTypography::font(AppTypography::Role::HeadlineSmall);
    titleFont.setWeight(QFont::Bold);
    titleLabel->setFont(titleFont);
    titleLabel->setStyleSheet(
        QStringLiteral("color: %1; border: none; background: transparent;").arg(AppColors::css(auth_style::kTitle)));
    layout->addWidget(titleLabel);
    auto* subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setObjectName(QStringLiteral("cardSubtitle"));
    subtitleLabel->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    subtitleLabel->setStyleSheet(
        QStringLiteral("color: %1; border: none; background: transparent;").arg(AppColors::css(auth_style::kMuted)));
    subtitleLabel->setWordWrap(true);
    layout->addWidget(subtitleLabel);
    layout->addSpacing(18);
    _body->setSpacing(16);
    // _body was created without a parent; adding it here gives it to the card's layout, and
    // widgets put in it become children of the card.
    layout->addLayout(_body);
}

QPushButton* AuthCard::link(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    QFont font = AppTypography::font(AppTypography::Role::BodyMedium);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0; }"
                                         "QPushButton:hover { text-decoration: underline; }")
                              .arg(AppColors::css(auth_style::kBrand)));
    return button;
}

// Call it after the form's rows are added, since the row goes to the end of the body. The
// stretches on both sides centre the pair, and the caller connects the returned button, which the
// card owns.
QPushButton* AuthCard::addFooter(const QString& question, const QString& linkText)
{
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    row->addStretch(1);
    auto* label = new QLabel(question, this);
    label->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    label->setStyleSheet(
        QStringLiteral("color: %1; border: none; background: transparent;").arg(AppColors::css(auth_style::kMuted)));
    row->addWidget(label);
    QPushButton* button = link(linkText, this);
    row->addWidget(button);
    row->addStretch(1);
    _body->addLayout(row);
    return button;
}

QScrollArea* authScrollColumn(
    QWidget* page, const QString& contentName, const QMargins& margins, QWidget* card, BrandHeader*& header)
{
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's size: its width fits without a horizontal bar, and
    // spare height reaches the stretches that centre the column. When the content is taller than
    // the viewport, it scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setObjectName(contentName);
    content->setStyleSheet(
        QStringLiteral("#%1 { background: %2; }").arg(contentName, AppColors::css(auth_style::kPageBackground)));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(margins);
    column->setSpacing(28);
    column->addStretch(1);
    header = new BrandHeader(content);
    column->addWidget(header);
    auto* cardRow = new QHBoxLayout();
    cardRow->addStretch(1);
    // The 100 to 1 stretch gives the card nearly all the width until its maximum stops it. With
    // 400 pixels it gets about 392; with 600 its share would be 588, so it stops at 480 and each
    // side takes 60.
    cardRow->addWidget(card, 100);
    cardRow->addStretch(1);
    // Joining the row to the column also reparents the card to the content widget, whatever parent
    // it had before.
    column->addLayout(cardRow);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

} // namespace kestrine
