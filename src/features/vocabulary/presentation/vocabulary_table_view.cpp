#include "features/vocabulary/presentation/vocabulary_table_view.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/app_card.h"
#include "core/design_system/widgets/fill_background.h"
#include "core/design_system/widgets/text_label.h"
#include "features/vocabulary/presentation/vocabulary_status_badge.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QStringList kTableHeader = { QStringLiteral("单词"), QStringLiteral("释义"), QStringLiteral("归类"),
    QStringLiteral("频次"), QStringLiteral("操作") };
constexpr int kTablePadding = 16;

QFrame* tableDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    fillBackground(line, VocabularyStyle::divider());
    return line;
}

} // namespace

VocabularyTableView::VocabularyTableView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyTable"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kTablePadding, kTablePadding, kTablePadding, kTablePadding);
    _card = new AppCard(this);
    outer->addWidget(_card, 0, Qt::AlignTop);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    auto* header = new QWidget(_card);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kVocabularyTableMargin, 12, kVocabularyTableMargin, 12);
    headerRow->setSpacing(kVocabularyTableGap);
    for (const QString& title : kTableHeader) {
        QLabel* label = textLabel(title, AppTypography::Role::LabelLarge, VocabularyStyle::secondaryText(), header);
        label->setWordWrap(false);
        headerRow->addWidget(label);
        _header.push_back(label);
    }
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(tableDivider(_card));
    _rowsLayout = new QVBoxLayout();
    _rowsLayout->setSpacing(0);
    column->addLayout(_rowsLayout);
}

void VocabularyTableView::setItems(const VocabularyList& items)
{
    const size_t count = size_t(items.size());
    while (_rows.size() < count) {
        auto* row = new VocabularyTableRow(_card);
        row->setColumns(_columns);
        connect(
            row->statusBadge(), &VocabularyStatusBadge::clicked, this, [this, row] { emit statusTapped(row->item()); });
        connect(row->actions(), &VocabularyActionRow::actionPressed, this,
            [this, row](VocabularyAction action) { emit actionPressed(action, row->item()); });
        QFrame* divider = tableDivider(_card);
        if (!_rows.empty()) {
            _rowsLayout->addWidget(divider);
        } else {
            divider->hide();
        }
        _rowsLayout->addWidget(row);
        _rows.push_back(row);
        _dividers.push_back(divider);
    }
    for (size_t i = 0; i < _rows.size(); ++i) {
        const bool used = i < count;
        if (used) {
            _rows[i]->setItem(items[qsizetype(i)]);
        }
        _rows[i]->setVisible(used);
        _dividers[i]->setVisible(used && i > 0);
    }
    _used = count;
}

void VocabularyTableView::setAvailableWidth(int width)
{
    const VocabularyTableColumns columns = VocabularyTableColumns::forWidth(std::max(0, width - 2 * kTablePadding));
    if (columns == _columns) {
        return;
    }
    _columns = columns;
    applyColumns();
}

void VocabularyTableView::applyColumns()
{
    const int widths[] = { _columns.word, _columns.meaning, _columns.category, _columns.frequency, _columns.actions };
    for (size_t i = 0; i < _header.size(); ++i) {
        _header[i]->setFixedWidth(widths[i]);
    }
    for (VocabularyTableRow* row : _rows) {
        row->setColumns(_columns);
    }
}

std::vector<VocabularyTableRow*> VocabularyTableView::rows() const
{
    return std::vector<VocabularyTableRow*>(_rows.begin(), _rows.begin() + qsizetype(_used));
}

QStringList VocabularyTableView::headerTexts() const
{
    QStringList texts;
    for (QLabel* label : _header) {
        texts << label->text();
    }
    return texts;
}

} // namespace kestrine
