/*
 * Shows where the feed stands in its pages and turns clicks into requests, without changing page
 * itself. A click on an arrow or a number emits pageChosen(), and a choice of size emits
 * pageSizeChosen(); the bar moves on only when its owner calls setResult() with the new result.
 * That call stores the page, updates the total, arrows and size box, and rebuilds the number row
 * from pageSlots(). Page indexes are zero-based throughout, and only the button texts count from
 * one.
 */
#include "features/community/presentation/community_pagination_bar.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/drop_down_box.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace kestrine {

namespace {

const QString kPaginationTotal = QStringLiteral("共 %1 条结果");
const QString kPaginationPerPage = QStringLiteral("每页");
const QString kPaginationUnit = QStringLiteral("条");
const QString kPaginationEllipsis = QStringLiteral("…");
// setResult() looks the current page size up among these; for another size findData() gives -1 and
// the box shows no entry as chosen.
constexpr int kPaginationSizes[] = { 12, 24, 36 };

constexpr char16_t kPaginationPrevious = icons::kChevronLeft;
constexpr char16_t kPaginationNext = icons::kChevronRight;

QLabel* paginationLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::color(ColorScheme::light().onSurfaceVariant));
    label->setPalette(palette);
    return label;
}

QToolButton* paginationArrow(char16_t glyph, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    const ColorScheme& scheme = ColorScheme::light();
    QIcon icon = MaterialIcons::icon({ glyph, IconStyle::Filled }, AppColors::color(scheme.onSurface));
    // The same glyph in a paler colour is registered for the disabled state, which setResult()
    // gives the arrows at either end of the pages.
    icon.addPixmap(
        MaterialIcons::icon({ glyph, IconStyle::Filled }, AppColors::color(scheme.outlineVariant)).pixmap(24, 24),
        QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// With current 5 of 10 pages the candidates are 0, 3, 4, 5, 6, 7, 9, and the result is 0,
// kEllipsis, 4, 5, 6, kEllipsis, 9. With current 2 of 5 it is 0 to 4 without an ellipsis, because
// the indexes two away are the ends themselves. No pages give an empty list.
std::vector<int> CommunityPaginationBar::pageSlots(int current, qint64 totalPages)
{
    const qint64 pages = std::clamp<qint64>(totalPages, 0, kMaxPages);
    // Only the first page, the last and those within two of the current one can show: the rule of
    // every page index, applied to those alone.
    std::vector<qint64> candidates { 0, pages - 1 };
    // Widened to 64 bits before adding, as current + 2 could overflow an int near kMaxPages.
    for (qint64 i = qint64(current) - 2; i <= qint64(current) + 2; ++i) {
        candidates.push_back(i);
    }
    std::sort(candidates.begin(), candidates.end());
    // Near an end the window overlaps the first or last page, so duplicates go, or a page would
    // show twice. unique() removes only neighbours, hence the sort before it, which also puts the
    // entries in display order.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<int> entries;
    for (const qint64 i : candidates) {
        // The window may reach past either end: current 0 brings in -2 and -1. With zero pages
        // this drops the two end candidates, 0 and -1, as well.
        if (i < 0 || i >= pages) {
            continue;
        }
        const qint64 distance = std::abs(i - current);
        if (i == 0 || i == pages - 1 || distance <= 1) {
            // The cast cannot lose anything, since i is below pages and pages is at most
            // kMaxPages.
            entries.push_back(int(i));
        } else if (distance == 2) {
            entries.push_back(kEllipsis);
        }
    }
    return entries;
}

CommunityPaginationBar::CommunityPaginationBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("communityPaginationBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(4);
    _total = paginationLabel(QString(), this);
    _total->setObjectName(QStringLiteral("paginationTotal"));
    row->addWidget(_total);
    row->addStretch(1);

    _previous = paginationArrow(kPaginationPrevious, this);
    _previous->setObjectName(QStringLiteral("previousPageButton"));
    // Reads _page at the time of the click. A disabled arrow emits no clicked, so once setResult()
    // has disabled it on page 0, page -1 is not asked for.
    connect(_previous, &QToolButton::clicked, this, [this] { Q_EMIT pageChosen(_page - 1); });
    row->addWidget(_previous);
    _numbers = new QWidget(this);
    _numberRow = new QHBoxLayout(_numbers);
    _numberRow->setContentsMargins(0, 0, 0, 0);
    _numberRow->setSpacing(2);
    row->addWidget(_numbers);
    _next = paginationArrow(kPaginationNext, this);
    _next->setObjectName(QStringLiteral("nextPageButton"));
    connect(_next, &QToolButton::clicked, this, [this] { Q_EMIT pageChosen(_page + 1); });
    row->addWidget(_next);

    row->addSpacing(12);
    row->addWidget(paginationLabel(kPaginationPerPage, this));
    _pageSize = new DropDownBox(this);
    _pageSize->setObjectName(QStringLiteral("pageSizeBox"));
    for (int size : kPaginationSizes) {
        _pageSize->addItem(QString::number(size), size);
    }
    // activated answers to the user only, so the setCurrentIndex() in setResult() does not come
    // back as a new request for a page size.
    connect(_pageSize, &QComboBox::activated, this, &CommunityPaginationBar::choosePageSize);
    row->addWidget(_pageSize);
    row->addWidget(paginationLabel(kPaginationUnit, this));
}

void CommunityPaginationBar::setResult(int page, qint64 totalPages, qint64 totalElements, int pageSize)
{
    _page = page;
    _totalPages = std::clamp<qint64>(totalPages, 0, kMaxPages);
    _total->setText(kPaginationTotal.arg(totalElements));
    _previous->setEnabled(page > 0);
    // Without pages the test is 0 < -1, so the arrow is off; with 3 pages it is on for pages 0 and
    // 1 and off for 2.
    _next->setEnabled(page < _totalPages - 1);
    _pageSize->setCurrentIndex(_pageSize->findData(pageSize));

    // takeAt() hands over the layout item but not its widget, so the two are freed separately. The
    // loop ends when the empty row gives null.
    while (QLayoutItem* item = _numberRow->takeAt(0)) {
        // The pressed button may be the one that brought us here: removed later, not under its signal.
        if (QWidget* widget = item->widget()) {
            // Hidden at once, because the widget remains a child of _numbers until its deferred
            // deletion and would otherwise show beside the new row.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (int slot : pageSlots(page, _totalPages)) {
        if (slot == kEllipsis) {
            QLabel* ellipsis = paginationLabel(kPaginationEllipsis, _numbers);
            ellipsis->setObjectName(QStringLiteral("pageEllipsis"));
            _numberRow->addWidget(ellipsis);
            continue;
        }
        // The index plus one still fits an int: the page count is capped at kMaxPages, so the
        // highest index is one below the int maximum.
        auto* button = new QPushButton(QString::number(slot + 1), _numbers);
        button->setObjectName(QStringLiteral("pageButton"));
        button->setFixedSize(36, 32);
        button->setStyleSheet(QStringLiteral("QPushButton { min-height: 32px; padding: 0; border-radius: 8px; }"));
        button->setCursor(Qt::PointingHandCursor);
        const bool current = slot == page;
        setButtonVariant(button, current ? ButtonVariant::Filled : ButtonVariant::Text);
        if (current) {
            QFont font = button->font();
            font.setBold(true);
            button->setFont(font);
        }
        connect(button, &QPushButton::clicked, this, [this, slot] {
            // The slot is fixed when the button is made, while _page is read on the click, so
            // pressing the current page's number asks for nothing.
            if (slot != _page) {
                Q_EMIT pageChosen(slot);
            }
        });
        _numberRow->addWidget(button);
    }
}

// Walks the layout and not the children of _numbers, since buttons of the previous result may
// still be children while they wait for deletion.
QStringList CommunityPaginationBar::slotTexts() const
{
    QStringList texts;
    for (int i = 0; i < _numberRow->count(); ++i) {
        QWidget* widget = _numberRow->itemAt(i)->widget();
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            texts << button->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts << label->text();
        }
    }
    return texts;
}

// Turns the entry's index into the size stored as its data, so index 1 emits 24. The page is left
// as it is; the listener decides which page to load at the new size.
void CommunityPaginationBar::choosePageSize(int index)
{
    Q_EMIT pageSizeChosen(_pageSize->itemData(index).toInt());
}

} // namespace kestrine
