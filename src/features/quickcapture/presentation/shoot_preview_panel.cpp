/*
 * Lays out the controls under the preview and keeps their look in step with three states set from
 * outside: place recording, a running lookup and a running save. Button clicks are passed on as
 * signals without work of their own, and the owner answers through the setters. The switch
 * differs: the panel first updates its own place row and then reports the toggle. The place text
 * lives only in the line edit, where the owner reads and writes it.
 */
#include "features/quickcapture/presentation/shoot_preview_panel.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/toggle_switch.h"
#include "features/quickcapture/presentation/quickcapture_style.h"
#include "shared/widgets/busy_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

namespace style = quickcapture_style;

const QString kShootPanelRecord = QStringLiteral("记录本次位置");
const QString kShootPanelRecordOn = QStringLiteral("将在日志中记录地点");
const QString kShootPanelRecordOff = QStringLiteral("不记录位置（隐私）");
const QString kShootPanelPlaceHint = QStringLiteral("输入地点（可选），如：中央公园西侧");
const QString kShootPanelRelocate = QStringLiteral("重新获取当前位置");
const QString kShootPanelLocate = QStringLiteral("获取当前地址");
const QString kShootPanelDiscard = QStringLiteral("放弃");
const QString kShootPanelAddToday = QStringLiteral("加入今日");
const QString kShootPanelSingle = QStringLiteral("新建独立随手拍笔记");

} // namespace

ShootPreviewPanel::ShootPreviewPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("shootPreviewPanel"));
    // A QWidget subclass paints a style sheet background only with this attribute. The id selector
    // below keeps that background to the panel itself, while the QLabel rule reaches the labels
    // inside it.
    setAttribute(Qt::WA_StyledBackground);
    const QString white = style::color(style::kPreviewText).name();
    setStyleSheet(QStringLiteral("#shootPreviewPanel { background: %1; }"
                                 "#shootPreviewPanel QLabel { color: %2; background: transparent; }")
                      .arg(style::color(style::kPreviewPanel).name(), white));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);

    auto* switchRow = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* title = new QLabel(kShootPanelRecord, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(16);
    title->setFont(titleFont);
    texts->addWidget(title);
    _subtitle = new QLabel(kShootPanelRecordOff, this);
    _subtitle->setObjectName(QStringLiteral("shootRecordSubtitle"));
    QFont subtitleFont = _subtitle->font();
    subtitleFont.setPixelSize(13);
    _subtitle->setFont(subtitleFont);
    // The label's own sheet wins over the panel's QLabel colour. HexArgb keeps the alpha of the
    // colour, which name() without a format would drop.
    _subtitle->setStyleSheet(
        QStringLiteral("color: %1;").arg(style::color(style::kPreviewSubtitle).name(QColor::HexArgb)));
    texts->addWidget(_subtitle);
    switchRow->addLayout(texts, 1);
    _switch = new ToggleSwitch(this);
    _switch->setActiveColor(style::color(style::kBubbleGreen));
    switchRow->addWidget(_switch, 0, Qt::AlignVCenter);
    column->addLayout(switchRow);

    // The field, the locate button and the spinner share one parent, so setRecordLocation() can
    // hide them together.
    _placeRow = new QWidget(this);
    _placeRow->setObjectName(QStringLiteral("shootPlaceRow"));
    auto* placeLayout = new QHBoxLayout(_placeRow);
    placeLayout->setContentsMargins(0, 0, 0, 0);
    _place = new QLineEdit(_placeRow);
    _place->setObjectName(QStringLiteral("shootPlaceField"));
    _place->setPlaceholderText(kShootPanelPlaceHint);
    _place->addAction(
        MaterialIcons::icon({ style::glyph::kPlace, IconStyle::Filled }, style::color(style::kPreviewSubtitle)),
        QLineEdit::LeadingPosition);
    _place->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 8px;"
                                         " padding: 10px 8px; font-size: 15px; }")
                              .arg(style::color(style::kPreviewField).name(QColor::HexArgb), white));
    placeLayout->addWidget(_place, 1);
    _locate = new QToolButton(_placeRow);
    _locate->setObjectName(QStringLiteral("shootLocateButton"));
    _locate->setIcon(
        MaterialIcons::icon({ style::glyph::kMyLocation, IconStyle::Filled }, style::color(style::kPreviewText)));
    _locate->setIconSize(QSize(22, 22));
    _locate->setAutoRaise(true);
    placeLayout->addWidget(_locate);
    _spinner = new BusySpinner(18, 2, style::color(style::kPreviewText), _placeRow);
    // Hidden from the start, since the spinner and the locate button take turns in the row.
    _spinner->hide();
    placeLayout->addWidget(_spinner);
    column->addWidget(_placeRow);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    _discard = new QPushButton(kShootPanelDiscard, this);
    setButtonVariant(_discard, ButtonVariant::Outlined);
    _discard->setStyleSheet(QStringLiteral("QPushButton { color: %1; border-color: %2; }")
                                .arg(white, style::color(style::kPreviewHint).name(QColor::HexArgb)));
    _addToday = new QPushButton(kShootPanelAddToday, this);
    _addToday->setIcon(
        MaterialIcons::icon({ style::glyph::kCheck, IconStyle::Filled }, style::color(style::kPreviewText)));
    setButtonVariant(_addToday, ButtonVariant::Filled);
    for (QPushButton* button : { _discard, _addToday }) {
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(button, 1);
    }
    column->addLayout(buttons);
    _single = new QPushButton(kShootPanelSingle, this);
    setButtonVariant(_single, ButtonVariant::Text);
    _single->setCursor(Qt::PointingHandCursor);
    _single->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(style::color(style::kBubbleGreen).name()));
    column->addWidget(_single, 0, Qt::AlignHCenter);

    // The row, the subtitle and the field are brought into line before the signal goes out, so a
    // listener finds the panel already in the new state.
    connect(_switch, &ToggleSwitch::toggled, this, [this](bool on) {
        setRecordLocation(on);
        Q_EMIT recordLocationToggled(on);
    });
    // textChanged fires for typing and for text set by code, so a place filled in by a lookup
    // changes the tooltip too.
    connect(_place, &QLineEdit::textChanged, this, &ShootPreviewPanel::updateLocateTooltip);
    connect(_locate, &QToolButton::clicked, this, &ShootPreviewPanel::locateClicked);
    connect(_discard, &QPushButton::clicked, this, &ShootPreviewPanel::discardClicked);
    connect(_addToday, &QPushButton::clicked, this, &ShootPreviewPanel::addTodayClicked);
    connect(_single, &QPushButton::clicked, this, &ShootPreviewPanel::singleClicked);
    // Puts the finished widgets into the off state: the place row hidden, the matching subtitle
    // and a first tooltip. It has to come after all of them are created.
    setRecordLocation(false);
}

// Serves both the owner and the panel's own toggle handler, and does not emit
// recordLocationToggled itself.
void ShootPreviewPanel::setRecordLocation(bool on)
{
    if (_switch->isChecked() != on) {
        // Without the blocker, setChecked() could run the toggle handler and report a change by
        // code as one made by the learner.
        const QSignalBlocker quiet(_switch);
        _switch->setChecked(on);
    }
    _subtitle->setText(on ? kShootPanelRecordOn : kShootPanelRecordOff);
    // The text goes with the switch, so turning it on again starts with an empty field rather than
    // the earlier place.
    if (!on) {
        _place->clear();
    }
    _placeRow->setVisible(on);
    // Needed although textChanged is connected: clearing an empty field emits nothing, so the
    // first tooltip would be missing.
    updateLocateTooltip();
}

// Works while the place row is hidden as well: Qt remembers the visibility of each child, and the
// right one appears when the row is shown.
void ShootPreviewPanel::setLocating(bool locating)
{
    _locate->setVisible(!locating);
    _spinner->setVisible(locating);
}

// Discard is disabled along with the two save buttons, so the preview cannot be left through it
// while a save runs. The switch and the place field stay usable.
void ShootPreviewPanel::setSaving(bool saving)
{
    for (QPushButton* button : { _discard, _addToday, _single }) {
        button->setEnabled(!saving);
    }
}

// An empty field offers to get the address; one with text offers to get it again, since a lookup
// replaces that text.
void ShootPreviewPanel::updateLocateTooltip()
{
    _locate->setToolTip(_place->text().isEmpty() ? kShootPanelLocate : kShootPanelRelocate);
}

} // namespace kestrine
