/*
 * Paints four tabs in a row with optional count badges and reports taps by index. setState stores
 * the active tab and the counts and repaints only when one of them differs. Painting and hit
 * testing share tabRect, so the area drawn is the area that responds. A tap does not change the
 * active tab by itself: the receiver of tabPressed has to call setState.
 */
#include "features/notes/presentation/library/notes_phone_tab_bar.h"

#include "features/notes/presentation/library/notes_library_style.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace kestrine {

namespace {

// The position is the tab index, which also selects the colours and the count; the orders must
// stay the same.
const QString kPhoneTabLabels[4]
    = { QStringLiteral("批注"), QStringLiteral("生词"), QStringLiteral("好句"), QStringLiteral("附件") };
constexpr int kPhoneTabHeight = 48;
constexpr double kPhoneTabBadgeOpacity = 0.15;

} // namespace

NotesPhoneTabBar::NotesPhoneTabBar(QWidget* parent)
    : QWidget(parent)
{
    // The extra pixel is the dividing line at the top; the tabs start below it.
    setFixedHeight(kPhoneTabHeight + 1);
}

NotesPhoneTabBar::~NotesPhoneTabBar() = default;

void NotesPhoneTabBar::setState(int active, std::array<int, 4> counts)
{
    if (active == _active && counts == _counts) {
        return;
    }
    _active = active;
    _counts = counts;
    update();
}

QRect NotesPhoneTabBar::tabRect(int index) const
{
    const int width = this->width() / 4;
    const int left = index * width;
    // The last tab takes the remainder of the division: at a width of 390 three tabs are 97 wide
    // and the last, starting at 291, gets 99.
    return QRect(left, 1, index == 3 ? this->width() - left : width, kPhoneTabHeight);
}

void NotesPhoneTabBar::paintEvent(QPaintEvent*)
{
    namespace style = notes_library_style;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AppColors::color(AppColors::kCardBackground));
    painter.fillRect(QRect(0, 0, width(), 1), AppColors::color(style::kDivider));
    for (int i = 0; i < 4; ++i) {
        const QRect box = tabRect(i);
        const bool active = i == _active;
        const QColor accent = AppColors::color(style::kTabAccent[i]);
        if (active) {
            painter.fillRect(box, AppColors::color(style::kTabGround[i]));
            // bottom() is the last pixel row within the box, so the two-pixel bar starts one above
            // it.
            painter.fillRect(QRect(box.left(), box.bottom() - 1, box.width(), 2), accent);
        }
        QFont font = painter.font();
        // The painter may still hold the badge font of the previous tab, so both size and weight
        // are set anew.
        font.setPixelSize(13);
        font.setWeight(active ? QFont::DemiBold : QFont::Normal);
        QFont badgeFont = font;
        badgeFont.setPixelSize(11);
        badgeFont.setWeight(QFont::DemiBold);
        const QString text = kPhoneTabLabels[i];
        const int textWidth = QFontMetrics(font).horizontalAdvance(text);
        const QString count = QString::number(_counts[size_t(i)]);
        const bool badge = _counts[size_t(i)] >= 1;
        const int badgeWidth = badge ? QFontMetrics(badgeFont).horizontalAdvance(count) + 12 : 0;
        const int total = textWidth + (badge ? 4 + badgeWidth : 0);
        // Label and badge are centred as one block: a label of 26 and a badge of 19 make 49 with
        // the gap, starting 24 left of the centre.
        int x = box.center().x() - total / 2;
        painter.setFont(font);
        painter.setPen(active ? accent : AppColors::color(style::kMutedText));
        painter.drawText(QRect(x, box.top(), textWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        if (badge) {
            x += textWidth + 4;
            const QRectF pill(x, box.center().y() - 9, badgeWidth, 18);
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppColors::withOpacity(style::kTabAccent[i], kPhoneTabBadgeOpacity));
            painter.drawRoundedRect(pill, 10, 10);
            painter.setFont(badgeFont);
            painter.setPen(accent);
            painter.drawText(pill, Qt::AlignCenter, count);
        }
    }
}

void NotesPhoneTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The tab under the release counts. A release on the dividing line or outside the bar matches
    // none and emits nothing.
    for (int i = 0; i < 4; ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            emit tabPressed(i);
            return;
        }
    }
}

} // namespace kestrine
