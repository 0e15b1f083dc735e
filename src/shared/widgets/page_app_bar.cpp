/*
 * Lays out one row of back button, gap, leading actions, stretching title and trailing actions.
 * Whether the back button shows depends on _backHandler and _canPop, which updateBack() turns into
 * button visibility and gap width. A click goes to goBack(), where a handler takes precedence over
 * the navigator.
 */
#include "shared/widgets/page_app_bar.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/navigator.h"
#include "shared/widgets/icon_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>

namespace kestrine {

namespace {

// A title longer than the bar ends in an ellipsis instead of being cut mid-character; `text()`
// keeps the whole title.
class AppBarTitleLabel final : public QLabel {
public:
    using QLabel::QLabel;

    // A minimum width of 0 lets the layout make the label narrower than its text; otherwise a long
    // title would set the least width of the whole bar.
    QSize minimumSizeHint() const override { return { 0, QLabel::minimumSizeHint().height() }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

} // namespace

PageAppBar::PageAppBar(const QString& title, Navigator* navigator, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pageAppBar"));
    setFixedHeight(kHeight);
    _layout = new QHBoxLayout(this);
    _layout->setContentsMargins(4, 0, 8, 0);
    _layout->setSpacing(4);

    _navigator = navigator;
    // Read once here: later changes in the navigator's history do not show or hide the button of
    // this bar.
    _canPop = navigator && navigator->canPop();
    _back = iconButton(icons::kArrowBack, QStringLiteral("返回"), this);
    _back->setObjectName(QStringLiteral("appBarBack"));
    connect(_back, &QToolButton::clicked, this, &PageAppBar::goBack);
    _layout->addWidget(_back);
    _leadingGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    _layout->addItem(_leadingGap);
    updateBack();

    _title = new AppBarTitleLabel(title, this);
    _title->setObjectName(QStringLiteral("appBarTitle"));
    _title->setFont(AppTypography::font(AppTypography::Role::TitleLarge));
    _title->setTextFormat(Qt::PlainText);
    _layout->addWidget(_title, 1);
}

void PageAppBar::setTitle(const QString& title)
{
    _title->setText(title);
}

void PageAppBar::setBackHandler(std::function<void()> handler)
{
    _backHandler = std::move(handler);
    updateBack();
}

void PageAppBar::goBack()
{
    if (_backHandler) {
        // A copy: the handler may replace itself.
        const std::function<void()> handler = _backHandler;
        handler();
    } else if (_navigator) {
        maybePop(*_navigator);
    }
}

void PageAppBar::updateBack()
{
    const bool shown = _backHandler || _canPop;
    _back->setVisible(shown);
    // A hidden button takes no room in the layout, so the gap grows from 0 to 12 pixels to keep
    // the title off the edge.
    _leadingGap->changeSize(shown ? 0 : 12, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Changing a spacer's size does not tell the layout by itself; without this it could keep the
    // old positions.
    _layout->invalidate();
}

QToolButton* PageAppBar::addAction(char16_t glyph, const QString& tooltip)
{
    auto* button = iconButton(glyph, tooltip, this);
    // Appended after the title, whose stretch takes the free width and so pushes the button to the
    // end.
    _layout->addWidget(button);
    return button;
}

QToolButton* PageAppBar::addLeadingAction(char16_t glyph, const QString& tooltip)
{
    auto* button = iconButton(glyph, tooltip, this);
    // Inserting at the title's current index keeps the order of the calls: adding A and then B
    // gives A, B, title.
    _layout->insertWidget(_layout->indexOf(_title), button);
    return button;
}

void PageAppBar::addWidget(QWidget* widget)
{
    widget->setParent(this);
    _layout->addWidget(widget);
}

} // namespace kestrine
