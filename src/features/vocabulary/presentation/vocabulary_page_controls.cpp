/*
 * Builds a pager row for a list of words and turns its buttons' clicks into signals. It keeps no
 * page number of its own: a click changes nothing in the row until the owner calls setPage() with
 * the new position. Before the first setPage() both labels are empty and both buttons enabled.
 */
#include "features/vocabulary/presentation/vocabulary_page_controls.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kestrine {

namespace {

const QString kControlsPrevious = QStringLiteral("上一页");
const QString kControlsNext = QStringLiteral("下一页");
const QString kControlsCountBefore = QStringLiteral("共 ");
const QString kControlsCountAfter = QStringLiteral(" 个单词");
constexpr char16_t kControlsChevronLeft = 0xe5cb;
constexpr char16_t kControlsChevronRight = 0xe5cc;

// Gives both buttons the same look, with the glyph tinted in the primary colour. The icon sits
// before the label unless the caller reverses the layout direction.
QPushButton* controlsButton(const QString& label, char16_t glyph, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    setButtonVariant(button, ButtonVariant::Text);
    button->setIcon(MaterialIcons::icon({ glyph, IconStyle::Filled }, VocabularyStyle::primary()));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

VocabularyPageControls::VocabularyPageControls(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyPageControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 16, 8);
    row->setSpacing(8);
    // This stretch and the one at the end share the spare width, which centres the row.
    row->addStretch(1);
    _previous = controlsButton(kControlsPrevious, kControlsChevronLeft, this);
    _next = controlsButton(kControlsNext, kControlsChevronRight, this);
    // Right-to-left layout puts the icon after the label, so the chevron sits on the outer side.
    _next->setLayoutDirection(Qt::RightToLeft);
    _page = textLabel(QString(), AppTypography::Role::BodyMedium, VocabularyStyle::bodyText(), this);
    _page->setWordWrap(false);
    _count = textLabel(QString(), AppTypography::Role::BodySmall, VocabularyStyle::secondaryText(), this);
    _count->setWordWrap(false);
    row->addWidget(_previous);
    row->addWidget(_page);
    row->addWidget(_next);
    row->addSpacing(8);
    row->addWidget(_count);
    row->addStretch(1);
    connect(_previous, &QPushButton::clicked, this, &VocabularyPageControls::previousPressed);
    connect(_next, &QPushButton::clicked, this, &VocabularyPageControls::nextPressed);
}

// Takes a zero-based index but shows it from one: index 0 of 3 pages reads "1 / 3" with only the
// next button enabled, index 2 reads "3 / 3" with only the previous one. A single page disables
// both.
void VocabularyPageControls::setPage(int index, int pages, qsizetype words)
{
    _previous->setEnabled(index >= 1);
    _next->setEnabled(index < pages - 1);
    _page->setText(QString::number(index + 1) + QStringLiteral(" / ") + QString::number(pages));
    _count->setText(kControlsCountBefore + QString::number(words) + kControlsCountAfter);
}

QString VocabularyPageControls::pageText() const
{
    return _page->text();
}

QString VocabularyPageControls::countText() const
{
    return _count->text();
}

} // namespace kestrine
