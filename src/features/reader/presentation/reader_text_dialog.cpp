/*
 * Builds the reader's read-only text dialogs: a heading, a scrolling body and a close button. The
 * two factories make a body without a parent, either one selectable label or a column of sentence
 * pairs, and hand it to the constructor, whose scroll area takes ownership of it. The dialogs come
 * back without a parent, so the caller has to place them; the close button goes through
 * `OverlayHost`.
 */
#include "features/reader/presentation/reader_text_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/reader/presentation/reader_style.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

const QString ReaderTextDialog::kCloseLabel = QStringLiteral("关闭");
const QString ReaderTextDialog::kOriginalTitle = QStringLiteral("导入原文（只读）");
const QString ReaderTextDialog::kBilingualTitle = QStringLiteral("双语对照");
const QString ReaderTextDialog::kNoTranslation = QStringLiteral("本章节尚未生成译文，请先完成 AI 分析。");

ReaderTextDialog::ReaderTextDialog(const QString& title, QWidget* body, QWidget* parent)
    : QWidget(parent)
    , _body(body)
{
    setObjectName(QStringLiteral("readerTextDialog"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    QLabel* heading = plainLabel(title, AppTypography::Role::HeadlineSmall, scheme.onSurface, this);
    heading->setObjectName(QStringLiteral("readerDialogTitle"));
    column->addWidget(heading);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, which is why the horizontal scroll bar can be
    // switched off.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_body);
    _scroll->viewport()->setAutoFillBackground(false);
    // Has to come after `setWidget`, which turns the filling of the body's background on.
    _body->setAutoFillBackground(false);
    // A short body is shown whole and a long one scrolls: a height hint of 200 asks for at least
    // 200, one of 2000 for only 480.
    _scroll->setMinimumHeight(std::min(_body->sizeHint().height(), 480));
    column->addWidget(_scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _close = new QPushButton(kCloseLabel, this);
    _close->setObjectName(QStringLiteral("readerDialogClose"));
    setButtonVariant(_close, ButtonVariant::Text);
    connect(_close, &QPushButton::clicked, this, [this]() { OverlayHost::close(this); });
    buttons->addWidget(_close);
    column->addLayout(buttons);
}

QSize ReaderTextDialog::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    // The width is the same whatever the text: 640 plus a margin of 24 on either side makes 688.
    // Only the height comes from the contents.
    return QSize(ReaderStyle::kDialogContentWidth + margins.left() + margins.right(), QWidget::sizeHint().height());
}

ReaderTextDialog* ReaderTextDialog::original(const QString& text)
{
    QLabel* body = plainLabel(text, AppTypography::Role::BodyMedium, ColorScheme::light().onSurface, nullptr);
    body->setObjectName(QStringLiteral("originalText"));
    // A label centres its text vertically by default, which would push a short text away from the
    // heading.
    body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return new ReaderTextDialog(kOriginalTitle, body);
}

ReaderTextDialog* ReaderTextDialog::bilingual(const std::vector<SentenceTranslation>& pairs)
{
    const ColorScheme& scheme = ColorScheme::light();
    // Without pairs the dialog keeps its title and shows a notice as its body.
    if (pairs.empty()) {
        QLabel* none = plainLabel(kNoTranslation, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, nullptr);
        none->setObjectName(QStringLiteral("noTranslation"));
        return new ReaderTextDialog(kBilingualTitle, none);
    }
    auto* body = new QWidget();
    body->setObjectName(QStringLiteral("bilingualPairs"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const SentenceTranslation& pair : pairs) {
        auto* block = new QWidget(body);
        auto* lines = new QVBoxLayout(block);
        lines->setContentsMargins(0, 0, 0, 0);
        // Tighter than the 12 between blocks, so that a sentence and its translation read as one
        // pair.
        lines->setSpacing(4);
        QLabel* english = plainLabel(pair.text, AppTypography::Role::BodyLarge, scheme.onSurface, block);
        english->setObjectName(QStringLiteral("sentenceText"));
        QFont semiBold = english->font();
        semiBold.setWeight(QFont::DemiBold);
        english->setFont(semiBold);
        lines->addWidget(english);
        QLabel* translation
            = plainLabel(pair.translation, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, block);
        translation->setObjectName(QStringLiteral("sentenceTranslation"));
        lines->addWidget(translation);
        column->addWidget(block);
    }
    // Takes up the height left over, so that a few pairs stay together at the top instead of
    // spreading out.
    column->addStretch(1);
    return new ReaderTextDialog(kBilingualTitle, body);
}

} // namespace kestrine
