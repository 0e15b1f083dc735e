/*
 * Turns one annotation, vocabulary word or saved sentence into a card widget that the panel's
 * lists can place. A builder creates the card, gives it a column layout and fills it from top to
 * bottom with labels, so the order of the calls is the order on screen. Nothing is kept between
 * calls and no signal is connected here: the caller gets the card, and for a sentence its delete
 * button, and wires them up.
 */
#include "features/notes/presentation/library/notes_right_panel_cards.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/tappable_card.h"
#include "core/text/text_util.h"
#include "features/notes/presentation/library/notes_right_panel_style.h"
#include "shared/widgets/flow_layout.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPanelCardDeleteTip = QStringLiteral("删除");

// Plain text format makes markup in a learner's text appear as typed instead of being rendered.
// Wrapping is on by default, so a caller that needs a single line has to switch it off.
QLabel* panelCardLabel(
    const QString& text, QRgb color, int pixelSize, QWidget* parent, bool bold = false, bool italic = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppColors::css(color)));
    return label;
}

QVBoxLayout* panelCardColumn(AppCard* card)
{
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    return column;
}

// Absent and empty both count as missing, so an optional line leaves no blank gap in the column.
// Text made of spaces still counts as present.
bool panelCardHas(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

AppCard* notesAnnotationCard(const NoteAnnotation& annotation, QWidget* parent)
{
    auto* card = new AppCard(parent);
    QVBoxLayout* column = panelCardColumn(card);
    const QString quoted = QLatin1Char('"') + annotation.selectedText + QLatin1Char('"');
    column->addWidget(panelCardLabel(quoted, rightpanel::kMutedText, 13, card, false, true));
    if (!annotation.content.isEmpty()) {
        column->addWidget(panelCardLabel(annotation.content, rightpanel::kBodyText, 13, card));
    }
    return card;
}

TappableCard* notesVocabularyCard(const SentenceWordInfo& word, QWidget* parent)
{
    auto* card = new TappableCard(parent);
    card->setCursor(Qt::PointingHandCursor);
    QVBoxLayout* column = panelCardColumn(card);
    column->addWidget(panelCardLabel(word.word, rightpanel::kBodyText, 14, card, true));
    if (panelCardHas(word.phonetic)) {
        column->addWidget(panelCardLabel(*word.phonetic, rightpanel::kMutedText, 12, card));
    }
    if (panelCardHas(word.meaningCn)) {
        column->addWidget(panelCardLabel(*word.meaningCn, rightpanel::kBodyText, 13, card));
    }
    if (panelCardHas(word.definitionEn)) {
        column->addWidget(panelCardLabel(*word.definitionEn, rightpanel::kMutedText, 12, card));
    }
    return card;
}

// Empty parts are kept by the split: "a, b,," gives "a", " b", "" and "", which after trimming are
// four chips, the last two empty.
QStringList notesSentenceTagChips(const QString& tags)
{
    QStringList chips;
    for (const QString& part : tags.split(QLatin1Char(','))) {
        chips << text::trim(part);
    }
    return chips;
}

AppCard* notesSentenceCard(const SentenceItem& sentence, QToolButton** deleteButton, QWidget* parent)
{
    auto* card = new AppCard(parent);
    QVBoxLayout* column = panelCardColumn(card);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    // Stretch 1 gives the sentence the spare width, so a long text wraps beside the button; the
    // button stays level with the first line.
    top->addWidget(panelCardLabel(sentence.sentenceText, rightpanel::kBodyText, 13, card, false, true), 1);
    auto* remove = new QToolButton(card);
    remove->setObjectName(QStringLiteral("sentenceDelete"));
    remove->setToolTip(kPanelCardDeleteTip);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIcon(MaterialIcons::icon({ icons::kDelete }, AppColors::color(rightpanel::kMutedText)));
    remove->setIconSize(QSize(18, 18));
    top->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(top);
    // The out pointer may be null. The button is a child of the card and goes with it, so the
    // caller must not keep it longer than the card.
    if (deleteButton) {
        *deleteButton = remove;
    }
    if (panelCardHas(sentence.remark)) {
        column->addWidget(panelCardLabel(*sentence.remark, rightpanel::kMutedText, 12, card));
    }
    if (panelCardHas(sentence.tags)) {
        auto* chips = new QWidget(card);
        auto* flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 4, 0, 0);
        for (const QString& tag : notesSentenceTagChips(*sentence.tags)) {
            QLabel* chip = panelCardLabel(tag, rightpanel::kSentenceAccent, 11, chips);
            chip->setObjectName(QStringLiteral("sentenceTag"));
            // Undoes the wrapping set by the label helper, so that a tag stays on one line and the
            // flow layout moves whole chips.
            chip->setWordWrap(false);
            chip->setMinimumHeight(20);
            // This replaces the helper's style sheet as a whole, which is why the text colour is
            // given again. The radius of 10 is half the minimum height of 20 and rounds the ends
            // fully.
            chip->setStyleSheet(
                QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 1px 8px;")
                    .arg(AppColors::css(rightpanel::kSentenceAccent), AppColors::css(rightpanel::kSentenceTint)));
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    return card;
}

} // namespace kestrine
