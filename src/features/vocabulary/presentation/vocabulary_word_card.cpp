#include "features/vocabulary/presentation/vocabulary_word_card.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/text_label.h"
#include "core/text/text_util.h"
#include "features/vocabulary/presentation/vocabulary_action_row.h"
#include "features/vocabulary/presentation/vocabulary_badges.h"
#include "features/vocabulary/presentation/vocabulary_status_badge.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "features/vocabulary/presentation/vocabulary_word_text.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

constexpr char16_t kWordCardNoteIcon = 0xe06f;

} // namespace

VocabularyWordCard::VocabularyWordCard(QWidget* parent)
    : AppCard(parent)
{
    setObjectName(QStringLiteral("vocabularyWordCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 10);
    column->setSpacing(6);

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    _word = textLabel(QString(), AppTypography::Role::TitleLarge, VocabularyStyle::primary(), this);
    _word->setObjectName(QStringLiteral("vocabularyWord"));
    QFont wordFont = _word->font();
    wordFont.setBold(true);
    _word->setFont(wordFont);
    head->addWidget(_word, 1);
    _status = new VocabularyStatusBadge(false, this);
    head->addWidget(_status, 0, Qt::AlignTop);
    column->addLayout(head);

    _phonetic = textLabel(QString(), AppTypography::Role::BodySmall, VocabularyStyle::secondaryText(), this);
    column->addWidget(_phonetic);
    _meaning = textLabel(QString(), AppTypography::Role::BodyMedium, VocabularyStyle::bodyText(), this);
    column->addWidget(_meaning);
    _definition = textLabel(QString(), AppTypography::Role::BodySmall, VocabularyStyle::secondaryText(), this);
    QFont italic = _definition->font();
    italic.setItalic(true);
    _definition->setFont(italic);
    column->addWidget(_definition);

    _tags = new QWidget(this);
    auto* tags = new QHBoxLayout(_tags);
    tags->setContentsMargins(0, 2, 0, 0);
    tags->setSpacing(6);
    _category = vocabularyTagBadge(_tags);
    _frequency = vocabularyTagBadge(_tags);
    tags->addWidget(_category);
    tags->addWidget(_frequency);
    tags->addStretch(1);
    column->addWidget(_tags);

    _noteBox = new QWidget(this);
    _noteBox->setObjectName(QStringLiteral("vocabularyNoteBox"));
    _noteBox->setAttribute(Qt::WA_StyledBackground, true);
    _noteBox->setStyleSheet(QStringLiteral("#vocabularyNoteBox { background: %1; border-radius: 6px; }")
                                .arg(VocabularyStyle::noteGround().name(QColor::HexArgb)));
    auto* note = new QHBoxLayout(_noteBox);
    note->setContentsMargins(8, 6, 8, 6);
    note->setSpacing(6);
    auto* noteIcon = new QLabel(_noteBox);
    noteIcon->setPixmap(
        MaterialIcons::icon({ kWordCardNoteIcon, IconStyle::Filled }, AppColors::color(VocabularyStyle::kNoteIcon))
            .pixmap(14, 14));
    note->addWidget(noteIcon, 0, Qt::AlignTop);
    _noteText = new ElidedLabel(3, _noteBox);
    _noteText->setObjectName(QStringLiteral("vocabularyNote"));
    _noteText->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    _noteText->setColor(VocabularyStyle::bodyText());
    note->addWidget(_noteText, 1);
    column->addWidget(_noteBox);

    column->addStretch(1);
    _actions = new VocabularyActionRow(this);
    column->addWidget(_actions);
}

void VocabularyWordCard::setItem(const VocabularyItem& item)
{
    if (item == _item && !_word->text().isEmpty()) {
        return;
    }
    _item = item;
    _word->setText(item.word);
    _status->setStatus(item.status);
    const QString phonetic = vocabularyPhoneticLine(item);
    _phonetic->setText(phonetic);
    _phonetic->setVisible(!phonetic.isEmpty());
    const QString meaning = item.meaningCn.value_or(QString());
    _meaning->setText(meaning);
    _meaning->setVisible(!meaning.isEmpty());
    const QString definition = item.definitionEn.value_or(QString());
    _definition->setText(definition);
    _definition->setVisible(!definition.isEmpty());

    const bool hasCategory = item.category && !item.category->isEmpty();
    const bool hasFrequency = item.frequency && !item.frequency->isEmpty();
    setVocabularyTag(_category, item.categoryLabel(), VocabularyStyle::categoryColor(item.category));
    setVocabularyTag(_frequency, item.frequencyLabel(), VocabularyStyle::frequencyColor(item.frequency));
    _category->setVisible(hasCategory);
    _frequency->setVisible(hasFrequency);
    _tags->setVisible(hasCategory || hasFrequency);

    const bool hasNote = !text::isBlank(item.note);
    _noteText->setText(hasNote ? item.note : QString());
    _noteBox->setVisible(hasNote);
    _actions->setItem(item);
}

} // namespace kestrine
