/*
 * Builds one row of the vocabulary table: word, meaning, category, frequency and actions side by
 * side. The constructor creates the widgets once, without content or column widths; setColumns()
 * then fixes the widths and setItem() fills the cells, in either order.
 * VocabularyTableColumns::forWidth() derives the widths from a total, so rows given the same
 * result line up.
 */
#include "features/vocabulary/presentation/vocabulary_table_row.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/text_label.h"
#include "features/vocabulary/presentation/vocabulary_action_row.h"
#include "features/vocabulary/presentation/vocabulary_badges.h"
#include "features/vocabulary/presentation/vocabulary_status_badge.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "features/vocabulary/presentation/vocabulary_word_text.h"
#include "shared/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

// Returns the cell and hands its layout back through column for the caller to fill. The cell owns
// the layout, and parent owns the cell.
QWidget* tableRowCell(QWidget* parent, QVBoxLayout** column)
{
    auto* cell = new QWidget(parent);
    *column = new QVBoxLayout(cell);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(4);
    return cell;
}

ElidedLabel* tableRowText(int lines, AppTypography::Role role, const QColor& color, QWidget* parent)
{
    auto* label = new ElidedLabel(lines, parent);
    label->setFont(AppTypography::font(role));
    label->setColor(color);
    return label;
}

} // namespace

VocabularyTableColumns VocabularyTableColumns::forWidth(int width)
{
    VocabularyTableColumns columns;
    columns.word = int(width * 0.18);
    columns.category = int(width * 0.10);
    columns.frequency = int(width * 0.08);
    columns.actions = int(width * 0.12);
    // The meaning takes what the other columns and a reserve of 120 leave, but at least 60. Width
    // 1000 gives 180, 100, 80 and 120, so the meaning gets 1000 - 480 - 120 = 400. Width 300
    // leaves only 300 - 144 - 120 = 36, so the floor of 60 applies.
    columns.meaning = std::max(60, width - columns.word - columns.category - columns.frequency - columns.actions - 120);
    return columns;
}

VocabularyTableRow::VocabularyTableRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyTableRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kVocabularyTableMargin, 10, kVocabularyTableMargin, 10);
    row->setSpacing(kVocabularyTableGap);

    // Reused for each cell: tableRowCell() points it at the new cell's layout, so a cell must be
    // filled before the next one is made.
    QVBoxLayout* column = nullptr;
    _wordCell = tableRowCell(this, &column);
    _word = tableRowText(2, AppTypography::Role::TitleSmall, VocabularyStyle::primary(), _wordCell);
    _word->setObjectName(QStringLiteral("vocabularyWord"));
    QFont semiBold = _word->font();
    semiBold.setWeight(QFont::DemiBold);
    _word->setFont(semiBold);
    column->addWidget(_word);
    _phonetic = textLabel(QString(), AppTypography::Role::BodySmall, VocabularyStyle::secondaryText(), _wordCell);
    _phonetic->setWordWrap(false);
    column->addWidget(_phonetic);
    _status = new VocabularyStatusBadge(true, _wordCell);
    column->addWidget(_status, 0, Qt::AlignLeft);
    // Takes up spare height, so the contents stay together at the top of the cell.
    column->addStretch(1);
    row->addWidget(_wordCell, 0, Qt::AlignTop);

    _meaningCell = tableRowCell(this, &column);
    _meaning = tableRowText(3, AppTypography::Role::BodyMedium, VocabularyStyle::bodyText(), _meaningCell);
    column->addWidget(_meaning);
    _definition = tableRowText(2, AppTypography::Role::BodySmall, VocabularyStyle::secondaryText(), _meaningCell);
    QFont italic = _definition->font();
    italic.setItalic(true);
    _definition->setFont(italic);
    column->addWidget(_definition);
    column->addStretch(1);
    row->addWidget(_meaningCell, 0, Qt::AlignTop);

    _categoryCell = tableRowCell(this, &column);
    _category = vocabularyTagBadge(_categoryCell);
    column->addWidget(_category, 0, Qt::AlignLeft);
    column->addStretch(1);
    row->addWidget(_categoryCell, 0, Qt::AlignTop);

    _frequencyCell = tableRowCell(this, &column);
    _frequency = vocabularyTagBadge(_frequencyCell);
    column->addWidget(_frequency, 0, Qt::AlignLeft);
    column->addStretch(1);
    row->addWidget(_frequencyCell, 0, Qt::AlignTop);

    _actions = new VocabularyActionRow(this);
    row->addWidget(_actions, 0, Qt::AlignTop);
    // Absorbs width beyond the fixed columns, which therefore keep to the left.
    row->addStretch(1);
}

void VocabularyTableRow::setColumns(const VocabularyTableColumns& columns)
{
    _wordCell->setFixedWidth(columns.word);
    _meaningCell->setFixedWidth(columns.meaning);
    _categoryCell->setFixedWidth(columns.category);
    _frequencyCell->setFixedWidth(columns.frequency);
    _actions->setFixedWidth(columns.actions);
}

void VocabularyTableRow::setItem(const VocabularyItem& item)
{
    // _filled lets the first item through even if it equals the default-built _item. Whatever the
    // row shows must count in the item's equality, or a change to it would be skipped here.
    if (_filled && item == _item) {
        return;
    }
    _filled = true;
    _item = item;
    _word->setText(item.word);
    const QString phonetic = vocabularyPhoneticLine(item);
    _phonetic->setText(phonetic);
    // A hidden widget takes no room in the layout, so without phonetics the badge moves up under
    // the word.
    _phonetic->setVisible(!phonetic.isEmpty());
    _status->setStatus(item.status);
    const QString meaning = item.meaningCn.value_or(QString());
    _meaning->setText(meaning);
    _meaning->setVisible(!meaning.isEmpty());
    const QString definition = item.definitionEn.value_or(QString());
    _definition->setText(definition);
    _definition->setVisible(!definition.isEmpty());
    setVocabularyTag(_category, item.categoryLabel(), VocabularyStyle::categoryColor(item.category));
    // Visibility follows the raw key, not the label: an unlisted key still shows, in the outline
    // colour, and only a missing or empty one hides the badge.
    _category->setVisible(item.category && !item.category->isEmpty());
    setVocabularyTag(_frequency, item.frequencyLabel(), VocabularyStyle::frequencyColor(item.frequency));
    _frequency->setVisible(item.frequency && !item.frequency->isEmpty());
    _actions->setItem(item);
}

} // namespace kestrine
