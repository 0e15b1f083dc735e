/*
 * Turns clicks on the reader's buttons and menu into signals, and draws the bar from one State
 * value. Control runs in a loop: a click emits a signal, the owner changes its own flags and
 * passes a new State to setState(), and refresh() writes that State onto the widgets. The menu
 * comes from one table, which setupMenu() walks to make the actions and refresh() walks again to
 * enable them. A menu value is thus the key that ties the table, the action map and the menuChosen
 * signal together.
 */
#include "features/reader/presentation/reader_app_bar.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/text/text_util.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace kestrine {

const QString ReaderAppBar::kBackTooltip = QStringLiteral("返回笔记本");
const QString ReaderAppBar::kAssistedTooltip = QStringLiteral("辅助阅读");
const QString ReaderAppBar::kFocusTooltip = QStringLiteral("专注模式");
const QString ReaderAppBar::kMenuTooltip = QStringLiteral("学习工具");

namespace {

// The label names what choosing the entry will do, not the present state: with grading on,
// refresh() shows kUngradedLabel.
const QString kGradedLabel = QStringLiteral("分级标注");
const QString kUngradedLabel = QStringLiteral("取消分级标注");
const QString kRateLabel = QStringLiteral("朗读语速 %1×");

// The study-tools menu in its order: value, label, and whether it cuts the selected text.
struct ReaderMenuEntry {
    // Serves as the action's object name, its key in _entries and the argument of menuChosen, so
    // changing it means changing the code that compares against it.
    const char* value;
    // Empty for "rate", whose text depends on the State and is written by refresh().
    QString label;
    bool needsRange;
};

// The list is built once, on the first call. setupMenu() and refresh() must see the same entries,
// because refresh() looks up an action for each of them.
const std::vector<ReaderMenuEntry>& readerMenuEntries()
{
    static const std::vector<ReaderMenuEntry> entries {
        { "graded", kGradedLabel, false },
        { "rate", QString(), false },
        { "highlight", QStringLiteral("高亮选中词句"), true },
        { "add-note", QStringLiteral("添加批注"), true },
        { "study", QStringLiteral("章节与分析"), false },
        { "cards", QStringLiteral("学习卡片"), false },
        { "ink", QStringLiteral("手写批注"), true },
        { "ink-list", QStringLiteral("手写批注列表"), false },
        { "source", QStringLiteral("原稿对照与定位"), false },
        { "collect", QStringLiteral("收藏选中词句"), true },
        { "original", QStringLiteral("查看导入原文"), false },
        { "bilingual", QStringLiteral("双语对照"), false },
    };
    return entries;
}

constexpr char16_t kAssistedIcon = 0xe65f;
constexpr char16_t kReadAloudIcon = 0xe050;
constexpr char16_t kStopIcon = 0xe047;
constexpr char16_t kFullscreenIcon = 0xe5d0;
constexpr char16_t kFullscreenExitIcon = 0xe5d1;
constexpr char16_t kToolsIcon = 0xe80c;

// Makes an icon with a second look for a checked button: muted colour for the first glyph, primary
// colour for the selected one. The assisted button passes the same glyph twice, so its colour
// alone changes; read-aloud passes two glyphs and changes shape as well.
QIcon readerBarIcon(char16_t glyph, char16_t selectedGlyph)
{
    const ColorScheme& scheme = ColorScheme::light();
    return MaterialIcons::icon({ glyph, IconStyle::Filled }, AppColors::color(scheme.onSurfaceVariant),
        MaterialIcon { selectedGlyph, IconStyle::Filled }, AppColors::color(scheme.primary));
}

} // namespace

ReaderAppBar::ReaderAppBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readerAppBar"));
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(4);

    _back = iconButton(icons::kArrowBack, kBackTooltip, this);
    _back->setObjectName(QStringLiteral("readerBack"));
    connect(_back, &QToolButton::clicked, this, &ReaderAppBar::backRequested);
    row->addWidget(_back);

    _title = new ElidedLabel(1, this);
    _title->setObjectName(QStringLiteral("readerTitle"));
    _title->setFont(AppTypography::font(AppTypography::Role::TitleLarge));
    _title->setColor(AppColors::color(ColorScheme::light().onSurface));
    // Ignored makes the layout disregard the label's width hint, so a long title cannot widen the
    // bar. The stretch of 1 below then gives the label the width the buttons leave over.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1, Qt::AlignVCenter);

    _assisted = iconButton(kAssistedIcon, kAssistedTooltip, this);
    _assisted->setObjectName(QStringLiteral("assistedButton"));
    _assisted->setCheckable(true);
    _assisted->setIcon(readerBarIcon(kAssistedIcon, kAssistedIcon));
    // The signal takes no argument, so the checked flag that clicked carries is dropped; the
    // receiver flips its own flag instead of trusting the button's.
    connect(_assisted, &QToolButton::clicked, this, &ReaderAppBar::assistedToggled);
    row->addWidget(_assisted);

    // No tooltip yet: its text depends on speech and selection, and refresh() takes it from the
    // State.
    _readAloud = iconButton(kReadAloudIcon, QString(), this);
    _readAloud->setObjectName(QStringLiteral("readAloudButton"));
    _readAloud->setCheckable(true);
    _readAloud->setIcon(readerBarIcon(kReadAloudIcon, kStopIcon));
    connect(_readAloud, &QToolButton::clicked, this, &ReaderAppBar::readAloudPressed);
    row->addWidget(_readAloud);

    // Not checkable, unlike the two buttons before it; refresh() swaps its icon to show the mode.
    _focus = iconButton(kFullscreenIcon, kFocusTooltip, this);
    _focus->setObjectName(QStringLiteral("focusButton"));
    connect(_focus, &QToolButton::clicked, this, &ReaderAppBar::focusToggled);
    row->addWidget(_focus);

    // The menu has to exist before the button that opens it, since _menu is passed by value on the
    // next line.
    setupMenu();
    _menuButton = iconMenuButton(kToolsIcon, kMenuTooltip, _menu, this);
    _menuButton->setObjectName(QStringLiteral("toolsButton"));
    row->addWidget(_menuButton);
    // Comes last because it writes to the buttons and looks up the menu actions made above.
    refresh();
}

void ReaderAppBar::setupMenu()
{
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("toolsMenu"));
    for (const ReaderMenuEntry& entry : readerMenuEntries()) {
        const QString value = QString::fromLatin1(entry.value);
        QAction* action = _menu->addAction(entry.label);
        action->setObjectName(value);
        // The value is captured by copy, as the local string ends with this turn of the loop.
        connect(action, &QAction::triggered, this, [this, value]() { Q_EMIT menuChosen(value); });
        // emplace() keeps the first action under a key. A repeated value in the table would leave
        // the later action out of the map, so refresh() would never enable, disable or relabel it.
        _entries.emplace(value, action);
    }
}

QString ReaderAppBar::rateLabel(double rate)
{
    return kRateLabel.arg(text::toFixed(rate, 2));
}

// Uses find() so that an unknown value gives null, where the at() calls in refresh() would throw.
QAction* ReaderAppBar::menuEntry(const QString& value) const
{
    const auto found = _entries.find(value);
    return found == _entries.end() ? nullptr : found->second;
}

void ReaderAppBar::setTitle(const QString& title)
{
    _title->setText(title);
}

void ReaderAppBar::setState(const State& state)
{
    if (state == _state) {
        return;
    }
    _state = state;
    refresh();
}

// Writes the whole State onto the widgets. setChecked() sends toggled but not clicked, and the bar
// listens to clicked, so updating the buttons here does not send signals back to the owner.
void ReaderAppBar::refresh()
{
    _assisted->setChecked(_state.assisted);
    _readAloud->setChecked(_state.speaking);
    _readAloud->setToolTip(_state.readAloudTooltip);
    _focus->setIcon(MaterialIcons::icon({ _state.focus ? kFullscreenExitIcon : kFullscreenIcon, IconStyle::Filled },
        AppColors::color(ColorScheme::light().onSurfaceVariant)));
    for (const ReaderMenuEntry& entry : readerMenuEntries()) {
        QAction* action = _entries.at(QString::fromLatin1(entry.value));
        // Without a range, "highlight" gives !true || false and is disabled, while "study" gives
        // !false and stays enabled whatever the selection.
        action->setEnabled(!entry.needsRange || _state.hasRange);
    }
    // at() throws for a missing key, so "graded" and "rate" must stay in the table for as long as
    // these two lines name them.
    _entries.at(QStringLiteral("graded"))->setText(_state.graded ? kUngradedLabel : kGradedLabel);
    _entries.at(QStringLiteral("rate"))->setText(rateLabel(_state.rate));
}

} // namespace kestrine
