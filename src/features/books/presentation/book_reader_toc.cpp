/*
 * Builds the table of contents beside or inside a reader: a heading, a thin line and a list whose
 * row number is the chapter index. The owner hands in the titles with setChapters and then marks
 * the chapter being read with setCurrent. A click travels the other way, as chapterChosen with the
 * row's index, and the widget leaves it to the listener to change chapter.
 */
#include "features/books/presentation/book_reader_toc.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "shared/widgets/styled_label.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kTocHeading = QStringLiteral("目录");

constexpr int kTocRowHeight = 40;

} // namespace

BookReaderToc::BookReaderToc(const QString& drawerTitle, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bookReaderToc"));
    const ColorScheme& scheme = ColorScheme::light();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _heading = styledLabel(
        drawerTitle.isEmpty() ? kTocHeading : drawerTitle, AppTypography::Role::TitleMedium, scheme.onSurface, this);
    _heading->setObjectName(QStringLiteral("bookReaderTocHeading"));
    QFont headingFont = _heading->font();
    headingFont.setBold(true);
    _heading->setFont(headingFont);
    _heading->setContentsMargins(16, 16, 16, 12);
    column->addWidget(_heading);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::color(scheme.outlineVariant).name()));
    column->addWidget(divider);

    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("bookReaderTocList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setTextElideMode(Qt::ElideRight);
    // Lets the view measure one row and reuse its height, which holds only while setChapters gives
    // every row the same size hint.
    _list->setUniformItemSizes(true);
    _list->setWordWrap(false);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    _list->setStyleSheet(
        QStringLiteral("QListWidget { background: transparent; outline: none; }"
                       " QListWidget::item { padding: 0 16px; color: %1; border: none; }"
                       " QListWidget::item:selected { background: %2; color: %3; }"
                       " QListWidget::item:hover:!selected { background: %4; }")
            .arg(AppColors::color(scheme.onSurface).name(), AppColors::color(scheme.secondaryContainer).name(),
                AppColors::color(scheme.primary).name(), AppColors::color(scheme.surfaceContainer).name()));
    // itemClicked comes from the mouse and not from setCurrentRow, so setCurrent can move the
    // selection without asking for a chapter again.
    connect(_list, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { emit chapterChosen(_list->row(item)); });
    column->addWidget(_list, 1);
}

QString BookReaderToc::heading() const
{
    return _heading->text();
}

void BookReaderToc::setChapters(const QStringList& titles)
{
    // Equal titles keep the rows, and with them the selection and scroll position. After a real
    // rebuild no row is selected until setCurrent is called.
    if (titles == _titles) {
        return;
    }
    _titles = titles;
    _list->clear();
    for (const QString& title : titles) {
        auto* item = new QListWidgetItem(title, _list);
        // A width of 0 asks for no room of its own: the row takes the list's width and a long
        // title is elided.
        item->setSizeHint(QSize(0, kTocRowHeight));
    }
}

void BookReaderToc::setCurrent(int index)
{
    // An index outside the rows, such as -1 or 3 with three chapters, leaves the selection as it
    // was.
    if (index >= 0 && index < _list->count()) {
        _list->setCurrentRow(index);
        _list->scrollToItem(_list->item(index));
    }
}

} // namespace kestrine
