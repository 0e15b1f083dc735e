/*
 * Lays out the formatting tools in one row and moves those that do not fit into an overflow menu.
 * The item table drives everything: an item's index also names its button, its separator slot and
 * the argument of trigger(), so all of these must keep one order. The constructor builds every
 * button once; each resize runs fitItems(), which hides the tail of the row and rebuilds the menu
 * from it. Buttons and menu entries both end in trigger(), which edits through the state's editor
 * view or emits a signal for the column.
 */
#include "features/notes/presentation/column/notes_column_toolbar.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/app_menu.h"
#include "features/notes/presentation/column/notes_column_style.h"
#include "features/notes/presentation/column/notes_column_widgets.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"

#include <QActionGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

namespace kestrine {

namespace {

namespace glyph = notes_column_style::glyph;

// Indexed by level - 1, so the loops over levels 1 to 4 need exactly these four names.
const QString kToolbarHeadingNames[] = { QStringLiteral("大标题 (H1)"), QStringLiteral("中标题 (H2)"),
    QStringLiteral("小标题 (H3)"), QStringLiteral("四级标题 (H4)") };
const QString kToolbarMore = QStringLiteral("更多");
constexpr int kToolbarSpacing = 2;
constexpr int kToolbarSideMargin = 8;

// A thin line between groups, with its own room on both sides, so hiding it leaves no gap.
QWidget* toolbarSeparator(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    // Together with the one-pixel line the box is 9 px wide (4 + 1 + 4), and all of it goes when
    // the box is hidden.
    row->setContentsMargins(4, 0, 4, 0);
    auto* line = new QFrame(box);
    line->setFixedSize(1, 20);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(notes_column_style::kToolbarSeparator)));
    row->addWidget(line, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

const std::vector<NotesToolbarItem>& notesToolbarItems()
{
    using A = NotesToolbarAction;
    // Built on the first call and shared afterwards. The values are positional: glyph, tooltip,
    // action, prefix, suffix, placeholder, step, groupStart. The divider is a Format item whose
    // whole text sits in the prefix, with empty suffix and placeholder. Groups start at items 2,
    // 4, 8 and 13; moving an item means checking these flags again.
    static const std::vector<NotesToolbarItem> items = {
        { icons::kImage, QStringLiteral("插入图片（拍照/相册）"), A::InsertImage, {}, {}, {}, 0, false },
        { icons::kTableChart, QStringLiteral("插入表格"), A::InsertTable, {}, {}, {}, 0, false },
        { glyph::kUpload, QStringLiteral("导入"), A::Import, {}, {}, {}, 0, true },
        { icons::kAttachFile, QStringLiteral("附件"), A::Attachments, {}, {}, {}, 0, false },
        { glyph::kTitle, QStringLiteral("标题"), A::Heading, {}, {}, {}, 0, true },
        { glyph::kBold, QStringLiteral("加粗 (Ctrl+B)"), A::Format, QStringLiteral("**"), QStringLiteral("**"),
            QStringLiteral("粗体"), 0, false },
        { glyph::kItalic, QStringLiteral("斜体 (Ctrl+I)"), A::Format, QStringLiteral("*"), QStringLiteral("*"),
            QStringLiteral("斜体"), 0, false },
        { glyph::kStrike, QStringLiteral("删除线"), A::Format, QStringLiteral("~~"), QStringLiteral("~~"),
            QStringLiteral("删除"), 0, false },
        { icons::kFormatQuote, QStringLiteral("引用"), A::LinePrefix, QStringLiteral("> "), {}, {}, 0, true },
        { glyph::kBulleted, QStringLiteral("无序列表"), A::LinePrefix, QStringLiteral("- "), {}, {}, 0, false },
        { glyph::kNumbered, QStringLiteral("有序列表"), A::LinePrefix, QStringLiteral("1. "), {}, {}, 0, false },
        { glyph::kRule, QStringLiteral("分割线"), A::Format, QStringLiteral("\n\n***\n\n"), {}, {}, 0, false },
        { glyph::kLink, QStringLiteral("链接"), A::Format, QStringLiteral("["), QStringLiteral("](url)"),
            QStringLiteral("链接文字"), 0, false },
        { glyph::kSmaller, QStringLiteral("减小字体"), A::FontSize, {}, {}, {}, -1, true },
        { glyph::kLarger, QStringLiteral("增大字体"), A::FontSize, {}, {}, {}, 1, false },
    };
    return items;
}

QString notesToolbarTableText()
{
    // Three columns with a header, the delimiter row and one empty row. The line breaks at both
    // ends keep the table apart from the text around the cursor.
    return QStringLiteral("\n\n| 列1 | 列2 | 列3 |\n| --- | --- | --- |\n|  |  |  |\n\n");
}

NotesColumnToolbar::NotesColumnToolbar(NotesLibraryPageState* state, QWidget* parent)
    : QWidget(parent)
    , _state(state)
{
    QWidget* row = this;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kToolbarSideMargin, 4, kToolbarSideMargin, 4);
    layout->setSpacing(kToolbarSpacing);
    // The row takes the width it is given; what does not fit goes behind the overflow button.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Ignored makes the parent's layout disregard the width hint, so the toolbar can become
    // narrower than its tools; otherwise they would hold the column open and nothing would
    // overflow.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const std::vector<NotesToolbarItem>& items = notesToolbarItems();
    for (int index = 0; index < int(items.size()); ++index) {
        const NotesToolbarItem& item = items[size_t(index)];
        QWidget* separator = nullptr;
        if (item.groupStart) {
            separator = toolbarSeparator(row);
            layout->addWidget(separator);
        }
        // A null entry is stored for items without a separator, so that _separators and _buttons
        // can be read with the same index.
        _separators.push_back(separator);
        QToolButton* button = notesToolbarButton(item.glyph, item.tooltip, row);
        button->setObjectName(QStringLiteral("notesToolbar%1").arg(index));
        // The heading item needs a level, so it opens a menu at once and has no clicked
        // connection; its actions call trigger() with the level.
        if (item.action == NotesToolbarAction::Heading) {
            auto* menu = new AppMenu(button);
            auto* group = new QActionGroup(menu);
            for (int level = 1; level <= 4; ++level) {
                QAction* action = menu->addAction(kToolbarHeadingNames[level - 1]);
                action->setCheckable(true);
                // The action group is exclusive, so the check mark moves to the level chosen last.
                // It does not follow the heading at the cursor.
                action->setChecked(level == 1);
                group->addAction(action);
                connect(action, &QAction::triggered, this, [this, index, level] { trigger(index, level); });
            }
            button->setMenu(menu);
            button->setPopupMode(QToolButton::InstantPopup);
            // The title icon with a small drop-down arrow beside it.
            const int size = notes_column_style::kToolbarIconSize;
            // Sized in device pixels: a 16 px icon with 10 px for the arrow is 26 x 16, which
            // becomes 52 x 32 at a ratio of 2. Setting the ratio on the pixmap lets the painter go
            // on in logical units.
            QPixmap pixmap(QSize(size + 10, size) * devicePixelRatioF());
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            const QColor color = QColor::fromRgba(notes_column_style::kToolbarIcon);
            painter.drawPixmap(
                0, 0, MaterialIcons::icon({ glyph::kTitle, IconStyle::Filled }, color).pixmap(size, size));
            // The 10 px arrow starts at x = 16, right after the icon, and at y = 3, which centres
            // it in the 16 px height.
            painter.drawPixmap(
                size, 3, MaterialIcons::icon({ icons::kArrowDropDown, IconStyle::Filled }, color).pixmap(10, 10));
            // Ended by hand, since the painter would otherwise still be active on the pixmap when
            // it is copied into the icon.
            painter.end();
            button->setIcon(QIcon(pixmap));
            button->setIconSize(QSize(size + 10, size));
            // Widened by the same 10 px that the arrow adds to the icon.
            button->setFixedWidth(button->width() + 10);
        } else {
            connect(button, &QToolButton::clicked, this, [this, index] { trigger(index); });
        }
        _buttons.push_back(button);
        layout->addWidget(button);
    }
    // Keeps the tools at the left and pushes the overflow button to the right end.
    layout->addStretch(1);
    _more = notesToolbarButton(glyph::kMoreHoriz, kToolbarMore, row);
    _more->setObjectName(QStringLiteral("notesToolbarMore"));
    _moreMenu = new AppMenu(_more);
    _more->setMenu(_moreMenu);
    _more->setPopupMode(QToolButton::InstantPopup);
    _more->hide();
    layout->addWidget(_more);
    // Taken once while every tool is still in the row, so hiding tools later does not change the
    // height.
    setFixedHeight(layout->sizeHint().height());
}

void NotesColumnToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitItems();
}

// Works out how many leading items fit, then shows those and lists the rest in the menu. Widths
// come from hints and minimum sizes, not from the current geometry, so hidden items are measured
// too and can return when the row grows.
void NotesColumnToolbar::fitItems()
{
    // A tool's width is its fixed one; a size hint knows nothing of it.
    const auto widthOf = [](const QWidget* widget) {
        // The layout spacing is counted with each widget: a separator takes 9 + 2 = 11 px. A null
        // separator counts as 0.
        return widget ? std::max(widget->sizeHint().width(), widget->minimumWidth()) + kToolbarSpacing : 0;
    };
    std::vector<int> widths;
    for (size_t index = 0; index < _buttons.size(); ++index) {
        widths.push_back(widthOf(_separators[index]) + widthOf(_buttons[index]));
    }
    // Only the room between the side margins counts: a toolbar 400 px wide offers 384.
    const int shown = notesFittingCount(widths, widthOf(_more), width() - 2 * kToolbarSideMargin);
    // Most resizes do not change the count, and then the menu is left as it is. The initial -1
    // equals no real count, so the first call always goes through.
    if (shown == _shownCount) {
        return;
    }
    _shownCount = shown;
    for (int index = 0; index < int(_buttons.size()); ++index) {
        _buttons[size_t(index)]->setVisible(index < shown);
        if (QWidget* separator = _separators[size_t(index)]) {
            separator->setVisible(index < shown);
        }
    }
    AppMenu* menu = _moreMenu;
    // A submenu outlives clear(), which deletes only the menu's own actions.
    for (AppMenu* submenu : menu->findChildren<AppMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
        submenu->deleteLater();
    }
    menu->clear();
    const std::vector<NotesToolbarItem>& items = notesToolbarItems();
    // Starts at the first hidden item, so the menu continues the row in the same order.
    for (int index = shown; index < int(items.size()); ++index) {
        const NotesToolbarItem& item = items[size_t(index)];
        // No line is put at the very top of the menu. With 4 items shown, item 4 starts a group
        // but gets none, while items 8 and 13 do.
        if (item.groupStart && index > shown) {
            menu->addSeparator();
        }
        // Taken from the button, so the heading entry shows the composed icon with its arrow.
        const QIcon icon = _buttons[size_t(index)]->icon();
        if (item.action == NotesToolbarAction::Heading) {
            // Unlike the button's own menu, these level entries are not checkable and do not share
            // its check mark.
            AppMenu* levels = menu->addAppMenu(icon, item.tooltip);
            for (int level = 1; level <= 4; ++level) {
                connect(levels->addAction(kToolbarHeadingNames[level - 1]), &QAction::triggered, this,
                    [this, index, level] { trigger(index, level); });
            }
        } else {
            connect(menu->addAction(icon, item.tooltip), &QAction::triggered, this, [this, index] { trigger(index); });
        }
    }
    _more->setVisible(shown < int(_buttons.size()));
}

// `heading` matters only for the heading item. An index outside the table makes at() throw
// std::out_of_range.
void NotesColumnToolbar::trigger(int index, int heading)
{
    const NotesToolbarItem& item = notesToolbarItems().at(size_t(index));
    NotesEditorView* editor = _state ? _state->editor() : nullptr;
    // Without an editor view nothing happens at all: the image, import and attachment signals are
    // not emitted either.
    if (!editor) {
        return;
    }
    switch (item.action) {
    case NotesToolbarAction::InsertImage:
        Q_EMIT insertImageRequested();
        return;
    case NotesToolbarAction::Import:
        Q_EMIT importRequested();
        return;
    case NotesToolbarAction::Attachments:
        Q_EMIT attachmentsRequested();
        return;
    case NotesToolbarAction::InsertTable:
        editor->insertAtCursor(notesToolbarTableText());
        return;
    case NotesToolbarAction::Heading:
        // Level 3 gives "### ". The clamp turns 0 into 1 and 9 into 4, so the prefix always has
        // one to four marks.
        editor->insertLinePrefix(QString(std::clamp(heading, 1, 4), QLatin1Char('#')) + QLatin1Char(' '));
        return;
    case NotesToolbarAction::Format:
        editor->applyFormat(item.prefix, item.suffix, item.placeholder);
        return;
    case NotesToolbarAction::LinePrefix:
        editor->insertLinePrefix(item.prefix);
        return;
    case NotesToolbarAction::FontSize:
        // The step is -1 for the smaller item and 1 for the larger one.
        editor->adjustFontSize(item.step);
        return;
    }
}

} // namespace kestrine
