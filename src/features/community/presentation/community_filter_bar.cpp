/*
 * Builds the filter panel once in the constructor and afterwards reads the choices straight from
 * the widgets, with no second copy to keep in step. A drop-down keeps the value of an entry as
 * item data behind the visible label; a price segment keeps its value in a "value" property. A
 * user's choice ends in changed(), which carries no value, so a listener asks the getters for the
 * current state. The constructor must fill the three drop-downs and the button group before a
 * getter can run.
 */
#include "features/community/presentation/community_filter_bar.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/drop_down_box.h"
#include "shared/widgets/flow_layout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kFilterSort = QStringLiteral("排序");
const QString kFilterTime = QStringLiteral("时间");
const QString kFilterTopic = QStringLiteral("题材");
const QString kFilterPrice = QStringLiteral("类型");
const QString kFilterAll = QStringLiteral("all");
constexpr int kFilterControlHeight = 32;

// Value and label of each segment of the price type.
const std::pair<const char*, const char*> kFilterPriceSegments[]
    = { { "all", "全部" }, { "free", "免费" }, { "pay", "付费" } };

// Only the exact value "all" becomes absent: "all" gives nullopt, "tech" gives "tech". An empty
// string would still count as a present value.
std::optional<QString> filterValueOrAbsent(const QString& value)
{
    return value == kFilterAll ? std::nullopt : std::optional<QString>(value);
}

} // namespace

CommunityFilterBar::CommunityFilterBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("communityFilterBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    _sort = dropdown(
        "sortBox", { { "new", "最新发布" }, { "favorite", "最多收藏" }, { "import", "最多导入" }, { "hot", "热度" } });
    _timeRange = dropdown(
        "timeRangeBox", { { "all", "全部" }, { "today", "今天" }, { "7day", "近 7 天" }, { "month", "本月" } });
    _topic = dropdown("topicBox",
        { { "all", "全部题材" }, { "tech", "科技" }, { "business", "商业" }, { "science", "科普" },
            { "culture", "文化" }, { "story", "故事" } });

    // Made without a parent because addLayout() below hands it to the column. The boxes from
    // labelled() already belong to the bar, so they have an owner before the layout does.
    auto* first = new FlowLayout(nullptr, 24, 8);
    first->addWidget(labelled(kFilterSort, _sort));
    first->addWidget(labelled(kFilterTime, _timeRange));
    column->addLayout(first);
    auto* second = new FlowLayout(nullptr, 24, 8);
    second->addWidget(labelled(kFilterTopic, _topic));
    second->addWidget(labelled(kFilterPrice, setupPriceSegments()));
    column->addLayout(second);
}

// Values are read as Latin-1 and labels as UTF-8, so a value must stay within Latin-1 while a
// label may be Chinese. QComboBox makes the first entry added to an empty box current, so the
// order of the choices sets the defaults: "new" for the sort, "all" for time range and topic.
QComboBox* CommunityFilterBar::dropdown(
    const char* name, std::initializer_list<std::pair<const char*, const char*>> choices)
{
    auto* box = new DropDownBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedHeight(kFilterControlHeight);
    for (const auto& [value, label] : choices) {
        box->addItem(QString::fromUtf8(label), QString::fromLatin1(value));
    }
    // activated fires on the user's choice only, so setting the index from code does not emit
    // changed(). Picking the entry that is already current does emit it.
    connect(box, &QComboBox::activated, this, &CommunityFilterBar::changed);
    return box;
}

QWidget* CommunityFilterBar::labelled(const QString& label, QWidget* control)
{
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->setAlignment(Qt::AlignVCenter);
    auto* caption = new QLabel(label, box);
    caption->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(ColorScheme::light().onSurfaceVariant));
    caption->setPalette(palette);
    row->addWidget(caption);
    // The control was created as a child of the bar; from here the box owns it, so caption and
    // control move and wrap as one unit.
    control->setParent(box);
    row->addWidget(control);
    return box;
}

QWidget* CommunityFilterBar::setupPriceSegments()
{
    auto* segments = new QWidget(this);
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _price = new QButtonGroup(segments);
    // Exclusive, so checking one segment unchecks the other and a click on the checked one cannot
    // clear it.
    _price->setExclusive(true);
    int index = 0;
    for (const auto& [value, label] : kFilterPriceSegments) {
        auto* segment = new QPushButton(QString::fromUtf8(label), segments);
        segment->setObjectName(QStringLiteral("priceSegment"));
        segment->setProperty("value", QString::fromLatin1(value));
        segment->setCheckable(true);
        // Compact segments, as high as the drop-downs beside them.
        segment->setStyleSheet(QStringLiteral("QPushButton { min-height: %1px; padding: 0 16px; border-radius: %2px; }")
                                   .arg(kFilterControlHeight)
                                   .arg(kFilterControlHeight / 2));
        segment->setChecked(index == 0);
        segment->setCursor(Qt::PointingHandCursor);
        setButtonVariant(segment, index == 0 ? ButtonVariant::Tonal : ButtonVariant::Outlined);
        // The id equals the segment's position (0, 1, 2), which priceSegment() and the click
        // handler rely on. The index grows only here, after the checks against 0 above have used
        // it.
        _price->addButton(segment, index++);
        row->addWidget(segment);
    }
    connect(_price, &QButtonGroup::idClicked, this, [this](int chosen) {
        // The signal names only the chosen id, so all segments are restyled to take the tonal look
        // off the previous one. The group has already moved its check by then, so priceType()
        // gives the new value to whoever handles changed().
        for (QAbstractButton* button : _price->buttons()) {
            setButtonVariant(button, _price->id(button) == chosen ? ButtonVariant::Tonal : ButtonVariant::Outlined);
        }
        Q_EMIT changed();
    });
    return segments;
}

QString CommunityFilterBar::sort() const
{
    return _sort->currentData().toString();
}

// Unlike topic() and priceType(), this passes "all" on as a plain value.
QString CommunityFilterBar::timeRange() const
{
    return _timeRange->currentData().toString();
}

std::optional<QString> CommunityFilterBar::topic() const
{
    return filterValueOrAbsent(_topic->currentData().toString());
}

std::optional<QString> CommunityFilterBar::priceType() const
{
    QAbstractButton* checked = _price->checkedButton();
    // With no checked segment the fallback "all" turns into absent, the same as no price filter.
    return filterValueOrAbsent(checked ? checked->property("value").toString() : kFilterAll);
}

// Gives null for an index that is no segment id, such as 3, since the group then finds no button.
QPushButton* CommunityFilterBar::priceSegment(int index) const
{
    return qobject_cast<QPushButton*>(_price->button(index));
}

void CommunityFilterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(AppColors::color(AppColors::kCardBorder));
    painter.setBrush(AppColors::color(AppColors::kCardBackground));
    // The half-pixel inset centres the one-pixel border on whole pixels. At a width of 400 the
    // outline runs from 0.5 to 399.5, so its stroke fills the first and last pixel columns and is
    // not cut off at the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadii::kCard, AppRadii::kCard);
}

} // namespace kestrine
