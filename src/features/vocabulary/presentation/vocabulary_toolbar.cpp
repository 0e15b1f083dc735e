#include "features/vocabulary/presentation/vocabulary_toolbar.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_style.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/flow_layout.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kestrine {

namespace {

const QString kToolbarSearchHint = QStringLiteral("搜索单词");
const QString kToolbarCategory = QStringLiteral("类别");
const QString kToolbarFrequency = QStringLiteral("频次");
const QString kToolbarStatus = QStringLiteral("状态");
const QString kToolbarClear = QStringLiteral("清除");
const QString kToolbarGrid = QStringLiteral("卡片");
const QString kToolbarList = QStringLiteral("列表");
const QString kToolbarReviewFirst = QStringLiteral("待复习优先");

constexpr char16_t kToolbarSearchIcon = 0xe8b6;
constexpr char16_t kToolbarClearIcon = 0xe14c;
constexpr char16_t kToolbarGridIcon = 0xe9b0;
constexpr char16_t kToolbarListIcon = 0xe896;
constexpr char16_t kToolbarCheckIcon = 0xe5ca;
constexpr int kToolbarHeight = 36;

template <class Entry> void toolbarFill(QComboBox* box, const std::vector<Entry>& entries)
{
    for (const Entry& entry : entries) {
        box->addItem(entry.label, entry.key);
    }
}

void toolbarSelect(QComboBox* box, const std::optional<QString>& key)
{
    box->setCurrentIndex(key ? box->findData(*key) : -1);
}

} // namespace

VocabularyToolbar::VocabularyToolbar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("vocabularyToolbar"));
    auto* flow = new FlowLayout(this, 8, 8);
    flow->setContentsMargins(16, 8, 16, 4);

    const QColor icon = AppColors::color(AppColors::kIcon);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("vocabularySearch"));
    _search->setPlaceholderText(kToolbarSearchHint);
    _search->setFixedSize(220, kToolbarHeight);
    _search->addAction(
        MaterialIcons::icon({ kToolbarSearchIcon, IconStyle::Filled }, icon), QLineEdit::LeadingPosition);
    _searchClear = _search->addAction(
        MaterialIcons::icon({ kToolbarClearIcon, IconStyle::Filled }, icon), QLineEdit::TrailingPosition);
    _searchClear->setVisible(false);
    connect(_search, &QLineEdit::returnPressed, this, &VocabularyToolbar::searchApplied);
    connect(_searchClear, &QAction::triggered, this, &VocabularyToolbar::onSearchCleared);
    flow->addWidget(_search);

    _category = dropdown(kToolbarCategory, QStringLiteral("vocabularyCategory"));
    toolbarFill(_category, CategoryInfo::all());
    _frequency = dropdown(kToolbarFrequency, QStringLiteral("vocabularyFrequency"));
    toolbarFill(_frequency, FrequencyInfo::all());
    _status = dropdown(kToolbarStatus, QStringLiteral("vocabularyStatus"));
    toolbarFill(_status, VocabularyStatus::all());
    for (QComboBox* box : { _category, _frequency, _status }) {
        box->setCurrentIndex(-1);
        flow->addWidget(box);
    }
    connect(_category, &QComboBox::activated, this,
        [this](int index) { emit categoryChosen(_category->itemData(index).toString()); });
    connect(_frequency, &QComboBox::activated, this,
        [this](int index) { emit frequencyChosen(_frequency->itemData(index).toString()); });
    connect(_status, &QComboBox::activated, this,
        [this](int index) { emit statusChosen(_status->itemData(index).toString()); });

    _clear = new QPushButton(kToolbarClear, this);
    _clear->setObjectName(QStringLiteral("vocabularyClear"));
    setButtonVariant(_clear, ButtonVariant::Text);
    _clear->setIcon(MaterialIcons::icon({ kToolbarClearIcon, IconStyle::Filled }, VocabularyStyle::primary()));
    _clear->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; }").arg(kToolbarHeight));
    _clear->setCursor(Qt::PointingHandCursor);
    // Its place stays while it is hidden: the buttons after it never move under the pointer when a
    // filter makes it come or go.
    QSizePolicy keepPlace = _clear->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    _clear->setSizePolicy(keepPlace);
    _clear->setVisible(false);
    connect(_clear, &QPushButton::clicked, this, &VocabularyToolbar::clearPressed);
    flow->addWidget(_clear);

    auto* toggle = new QWidget(this);
    auto* toggleRow = new QHBoxLayout(toggle);
    toggleRow->setContentsMargins(0, 0, 0, 0);
    toggleRow->setSpacing(0);
    auto* group = new QButtonGroup(toggle);
    const QColor selected = VocabularyStyle::primary();
    const auto modeButton = [&](char16_t glyph, const QString& tooltip, const QString& name) {
        auto* button = new QToolButton(toggle);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(tooltip);
        button->setFixedSize(40, kToolbarHeight);
        button->setIconSize(QSize(20, 20));
        button->setIcon(MaterialIcons::icon(
            { glyph, IconStyle::Filled }, icon, MaterialIcon { glyph, IconStyle::Filled }, selected));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            QStringLiteral("QToolButton { border: 1px solid %1; } QToolButton:checked { background: %2; }")
                .arg(AppColors::color(ColorScheme::light().outlineVariant).name(),
                    VocabularyStyle::faint(selected).name(QColor::HexArgb)));
        group->addButton(button);
        toggleRow->addWidget(button);
        return button;
    };
    _grid = modeButton(kToolbarGridIcon, kToolbarGrid, QStringLiteral("vocabularyGridMode"));
    _list = modeButton(kToolbarListIcon, kToolbarList, QStringLiteral("vocabularyListMode"));
    _grid->setChecked(true);
    connect(_grid, &QToolButton::clicked, this, [this] { emit viewModeChosen(VocabularyViewMode::Grid); });
    connect(_list, &QToolButton::clicked, this, [this] { emit viewModeChosen(VocabularyViewMode::List); });
    flow->addWidget(toggle);

    _reviewFirst = new QPushButton(kToolbarReviewFirst, this);
    _reviewFirst->setObjectName(QStringLiteral("vocabularyReviewFirst"));
    _reviewFirst->setCheckable(true);
    _reviewFirst->setCursor(Qt::PointingHandCursor);
    _reviewFirst->setStyleSheet(
        QStringLiteral("QPushButton { min-height: %1px; padding: 0 12px; border: 1px solid %2; border-radius: 8px; "
                       "background: transparent; color: %3; }"
                       "QPushButton:checked { background: %4; border-color: %5; }")
            .arg(kToolbarHeight - 4)
            .arg(AppColors::color(ColorScheme::light().outlineVariant).name(), VocabularyStyle::bodyText().name(),
                VocabularyStyle::faint(selected, 0.16).name(QColor::HexArgb),
                VocabularyStyle::faint(selected, 0.5).name(QColor::HexArgb)));
    connect(_reviewFirst, &QPushButton::toggled, this, [this](bool on) {
        // The check mark only while chosen, as a filter chip shows it.
        _reviewFirst->setIcon(
            on ? MaterialIcons::icon({ kToolbarCheckIcon, IconStyle::Filled }, VocabularyStyle::primary()) : QIcon());
        if (!_showing) {
            emit reviewFirstToggled(on);
        }
    });
    flow->addWidget(_reviewFirst);
}

QComboBox* VocabularyToolbar::dropdown(const QString& hint, const QString& name)
{
    auto* box = new DropDownBox(this);
    box->setObjectName(name);
    box->setPlaceholderText(hint);
    box->setFixedHeight(kToolbarHeight);
    box->setMinimumWidth(96);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

void VocabularyToolbar::showFilter(const VocabularyFilter& filter, VocabularyViewMode mode)
{
    _showing = true;
    toolbarSelect(_category, filter.category);
    toolbarSelect(_frequency, filter.frequency);
    toolbarSelect(_status, filter.status);
    _clear->setVisible(filter.searchWord || filter.category || filter.frequency || filter.status);
    _reviewFirst->setChecked(filter.reviewFirst);
    (mode == VocabularyViewMode::Grid ? _grid : _list)->setChecked(true);
    // As the field stood at this rebuild of the page.
    _searchClear->setVisible(!_search->text().isEmpty());
    _showing = false;
}

void VocabularyToolbar::clearSearchText()
{
    _search->clear();
}

void VocabularyToolbar::onSearchCleared()
{
    _search->clear();
    emit searchApplied();
}

} // namespace kestrine
