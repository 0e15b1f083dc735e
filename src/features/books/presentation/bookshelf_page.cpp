/*
 * Shows a learner's books as a scrolling list and imports new ones from a file. One of four
 * stacked views is visible at a time (spinner, message, failure line or list), and refresh chooses
 * it from what the learner's bookshelfProvider holds. follow listens to that provider and runs
 * refresh on each change. showBooks turns the books into rows, whose clicks end in openBook.
 * importBook uploads a picked file and then invalidates the provider instead of adding a row
 * itself.
 */
#include "features/books/presentation/bookshelf_page.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/error_text.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "core/session/account_guard.h"
#include "core/session/file_dialog_providers.h"
#include "features/books/books_providers.h"
#include "features/books/domain/picked_file.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/error_line.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "shared/widgets/styled_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>

namespace kestrine {

namespace {

const QString kShelfTitle = QStringLiteral("我的书架");
const QString kShelfImport = QStringLiteral("导入书籍");
const QString kShelfFailed = QStringLiteral("加载失败：");
const QString kShelfEmpty = QStringLiteral("书架空空如也，点击右下角导入 EPUB / PDF / TXT");
const QString kShelfImported = QStringLiteral("导入成功，正在解析章节");
const QString kShelfImportFailed = QStringLiteral("导入失败：");
const QString kShelfFileTypes = QStringLiteral("书籍文件");

constexpr char16_t kShelfBookIcon = 0xea19; // menu_book
constexpr char16_t kShelfChevronIcon = 0xe5cc; // chevron_right
constexpr char16_t kShelfUploadIcon = 0xe9fc; // upload_file
constexpr int kShelfMargin = 16;

QLabel* shelfLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    return styledLabel(text, role, color, parent);
}

// The object name tells the title line and the subtitle line of a row apart, since both are built
// here.
ElidedLabel* shelfLine(const QString& name, const QString& text, AppTypography::Role role, QRgb color, QWidget* parent)
{
    auto* line = new ElidedLabel(1, parent);
    line->setObjectName(name);
    line->setFont(AppTypography::font(role));
    line->setColor(AppColors::color(color));
    line->setText(text);
    return line;
}

// One book of the list: icon, name, subtitle and chevron; a click opens it.
class ShelfRow final : public QFrame {
public:
    ShelfRow(const LearningMaterial& material, std::function<void()> onTap, QWidget* parent)
        : QFrame(parent)
        , _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("bookshelfRow"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 8, 10);
        row->setSpacing(16);
        const ColorScheme& scheme = ColorScheme::light();
        QLabel* icon = shelfLabel(
            QString(QChar(kShelfBookIcon)), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
        icon->setFont(MaterialIcons::font(IconStyle::Filled, 24));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        // One line each, cut with an ellipsis: a long name never widens the row past the window.
        texts->addWidget(shelfLine(
            QStringLiteral("bookshelfTitle"), material.name, AppTypography::Role::BodyLarge, scheme.onSurface, this));
        texts->addWidget(shelfLine(QStringLiteral("bookshelfSubtitle"), BookshelfPage::subtitleOf(material),
            AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this));
        // The stretch gives the texts all the width the two icons leave, which keeps the chevron
        // at the right edge.
        row->addLayout(texts, 1);
        QLabel* chevron = shelfLabel(
            QString(QChar(kShelfChevronIcon)), AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
        chevron->setFont(MaterialIcons::font(IconStyle::Filled, 24));
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The widget that took the press also gets the release, even when the pointer has left it.
        // The rect test therefore lets a user cancel by dragging off the row before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
            _onTap();
        }
    }

private:
    std::function<void()> _onTap;
};

} // namespace

BookshelfPage::BookshelfPage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("BookshelfPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageAppBar(kShelfTitle, _context.navigator, this));
    auto* body = new QWidget(this);
    // The first widget added to a stacked layout becomes the current one, so the page starts on
    // the spinner. Without a container it stays there, because refresh returns at once.
    _stack = new QStackedLayout(body);
    _loading = new QWidget(body);
    auto* loadingLayout = new QVBoxLayout(_loading);
    loadingLayout->addWidget(
        new BusySpinner(36, 4, AppColors::color(ColorScheme::light().primary), _loading), 0, Qt::AlignCenter);
    _stack->addWidget(_loading);
    _messageView = new QWidget(body);
    auto* messageLayout = new QVBoxLayout(_messageView);
    _message = shelfLabel(QString(), AppTypography::Role::BodyMedium, ColorScheme::light().onSurface, _messageView);
    _message->setObjectName(QStringLiteral("bookshelfMessage"));
    _message->setWordWrap(true);
    _message->setAlignment(Qt::AlignCenter);
    messageLayout->addWidget(_message, 0, Qt::AlignCenter);
    _stack->addWidget(_messageView);
    _failure = new ErrorLine(QString(), body);
    _failure->setObjectName(QStringLiteral("bookshelfFailure"));
    _stack->addWidget(_failure);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    _listView = scroll;
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto* listHolder = new QWidget();
    _list = new QVBoxLayout(listHolder);
    // The import button floats over the list: 56 high and 16 from the edge, it covers the lowest
    // 72 pixels. The extra 72 lets the last row scroll clear of it, with the usual margin of 16
    // left between them.
    _list->setContentsMargins(kShelfMargin, kShelfMargin, kShelfMargin, kShelfMargin + 72);
    _list->setSpacing(0);
    // This stretch stays the last item of the layout and pushes the rows to the top. showBooks
    // counts on it when it works out where to insert.
    _list->addStretch(1);
    scroll->setWidget(listHolder);
    _stack->addWidget(_listView);
    column->addWidget(body, 1);

    // The button is a child of the page but in no layout, so that it can lie over the body;
    // placeImportButton gives it its geometry.
    _import = new QPushButton(kShelfImport, this);
    _import->setObjectName(QStringLiteral("bookshelfImport"));
    _import->setIcon(MaterialIcons::icon(
        { kShelfUploadIcon, IconStyle::Filled }, AppColors::color(ColorScheme::light().onPrimaryContainer)));
    _import->setCursor(Qt::PointingHandCursor);
    _import->setMinimumHeight(56);
    _import->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 16px; padding: 0 20px;"
                       " font-weight: 600; }")
            .arg(AppColors::color(ColorScheme::light().primaryContainer).name(),
                AppColors::color(ColorScheme::light().onPrimaryContainer).name()));
    connect(_import, &QPushButton::clicked, this, &BookshelfPage::startImport);
    _import->raise();

    if (_context.container) {
        // The watcher has to be in place before follow and refresh run, since both build the
        // provider from its key.
        _learner = LearnerWatcher(*_context.container, this, [this] {
            // The books of the learner before go at once; the new learner's shelf shows once it loads.
            showBooks({});
            // Both calls ask the watcher for its key again. Without follow the page would go on
            // listening to the shelf of the learner before.
            follow();
            refresh();
        });
        follow();
    }
    refresh();
}

BookshelfPage::~BookshelfPage() = default;

// A book without a description shows its file suffix in capitals instead, so "epub" reads "EPUB".
QString BookshelfPage::subtitleOf(const LearningMaterial& material)
{
    return material.description.isEmpty() ? material.fileSuffix.toUpper() : material.description;
}

QString BookshelfPage::state() const
{
    QWidget* current = _stack->currentWidget();
    if (current == _loading) {
        return QStringLiteral("loading");
    }
    if (current == _listView) {
        return QStringLiteral("list");
    }
    // The message view is the one left over, and refresh shows it only for a shelf that loaded
    // without books.
    return current == _failure ? QStringLiteral("failed") : QStringLiteral("empty");
}

QString BookshelfPage::messageText() const
{
    // Outside the failure view this gives the message label's text, which is blank until a shelf
    // has first turned out empty and is kept after books arrive.
    return _stack->currentWidget() == _failure ? _failure->text() : _message->text();
}

void BookshelfPage::follow()
{
    // Assigning replaces the subscription held before, so the page holds one at a time. The
    // callback ignores the values it is handed, because refresh reads the provider afresh.
    _subscription = _context.container->listen(
        bookshelfProvider(_learner.key()), [this](const auto&, const auto&) { refresh(); });
}

void BookshelfPage::refresh()
{
    if (!_context.container) {
        return;
    }
    const auto shelf = _context.container->read(bookshelfProvider(_learner.key()));
    // An error counts only once loading has ended, and then it wins over a value still held. While
    // a retry runs, the branches below show the books if there is a value and the spinner if there
    // is none.
    if (shelf.hasError() && !shelf.isLoading()) {
        _failure->setText(kShelfFailed + shelf.errorText());
        _stack->setCurrentWidget(_failure);
    } else if (!shelf.hasValue()) {
        _stack->setCurrentWidget(_loading);
    } else {
        const std::vector<LearningMaterial>& books = shelf.value();
        // The rows are left alone here: the list is hidden behind the message, and showBooks
        // compares with what it last built when books return.
        if (books.empty()) {
            _message->setText(kShelfEmpty);
            _stack->setCurrentWidget(_messageView);
        } else {
            showBooks(books);
            _stack->setCurrentWidget(_listView);
        }
    }
}

void BookshelfPage::showBooks(const std::vector<LearningMaterial>& books)
{
    // A refresh that brings the same books keeps the rows. Since _shown records what the rows
    // stand for, it must be set at each rebuild, as the last line does.
    if (books == _shown) {
        return;
    }
    for (QWidget* row : _rows) {
        // deleteLater keeps the old row alive until control is back in the event loop, so a row is
        // not destroyed while its own click is being handled. Hiding it first takes it off the
        // screen, and out of the layout's spacing, at once.
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    QWidget* holder = _list->parentWidget();
    int index = 0;
    for (const LearningMaterial& material : books) {
        // Dividers go between books, not before the first: two books give row, divider, row. They
        // are kept in _rows too, so the next rebuild removes them with the rows.
        if (index > 0) {
            auto* divider = new QFrame(holder);
            divider->setFixedHeight(1);
            divider->setStyleSheet(
                QStringLiteral("background: %1;").arg(AppColors::color(ColorScheme::light().outlineVariant).name()));
            _list->insertWidget(_list->count() - 1, divider);
            _rows.push_back(divider);
        }
        // The click handler holds its own copy of the material, so it does not depend on the
        // vector passed in, which may be gone by the time of the click.
        auto* row = new ShelfRow(
            material, [this, material] { openBook(material); }, holder);
        // count() - 1 is the place just before the closing stretch. With only the stretch present
        // that is 0, and each later item lands after the one before it.
        _list->insertWidget(_list->count() - 1, row);
        _rows.push_back(row);
        ++index;
    }
    _shown = books;
}

void BookshelfPage::openBook(const LearningMaterial& material)
{
    if (_context.navigator) {
        // The location carries the number and where the book lives, taken from its ref. The
        // material goes along as the extra argument.
        _context.navigator->push(
            locations::bookReader(material.id,
                material.ref().isLocal() ? locations::BookPlace::thisMachine : locations::BookPlace::service),
            material);
    }
}

void BookshelfPage::startImport()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. Failures are caught inside importBook and shown there.
    importBook();
}

QCoro::Task<> BookshelfPage::importBook()
{
    // The page can be destroyed while the dialog or the upload is pending. After each co_await,
    // self must be tested before any member is touched, which is why it comes first in the
    // conditions below.
    QPointer<BookshelfPage> self = this;
    const auto selector = _context.container ? _context.container->read(fileSelectorProvider) : nullptr;
    if (!selector) {
        co_return;
    }
    // The book goes to the shelf of the learner who pressed, whoever holds the session when the
    // dialog closes: its service is taken now, and sends nothing once that learner has gone.
    const LearnerKey learner = _learner.key();
    const std::shared_ptr<BookRemoteService> service = bookServiceFor(learner.guard());
    platform::FileDialogOptions options;
    options.purpose = FileDialogPurpose::kMaterialImport;
    options.filters = { { kShelfFileTypes, { QStringLiteral("epub"), QStringLiteral("pdf"), QStringLiteral("txt") } } };
    std::optional<QString> path;
    try {
        auto picking = selector->openFile(std::move(options));
        path = co_await std::move(picking);
    } catch (...) {
        if (self && _context.overlays) {
            _context.overlays->showSnackBar(kShelfImportFailed + errorText(std::current_exception()));
        }
        co_return;
    }
    // No path, or an empty one, means nothing was chosen, and the import ends without a message.
    if (!self || !path || path->isEmpty()) {
        co_return;
    }
    const QString suffix = pickedFileSuffix(*path);
    // A file without a suffix is sent as "EPUB"; otherwise the suffix is put in capitals, so "pdf"
    // becomes "PDF".
    const QString type = suffix.isEmpty() ? QStringLiteral("EPUB") : suffix.toUpper();
    try {
        auto uploading = service->uploadBook(*path, pickedFileName(*path), type);
        co_await std::move(uploading);
    } catch (...) {
        if (self && _context.overlays) {
            _context.overlays->showSnackBar(kShelfImportFailed + errorText(std::current_exception()));
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    if (_context.overlays) {
        _context.overlays->showSnackBar(kShelfImported);
    }
    // Uses the key taken before the dialog opened, so the shelf reloaded is the one the book was
    // sent to, even if the learner has changed since. The container exists here, as without it
    // there would have been no selector.
    _context.container->invalidate(bookshelfProvider(learner));
}

void BookshelfPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeImportButton();
}

void BookshelfPage::placeImportButton()
{
    // The size hint does not take in the minimum height of 56, yet setGeometry enforces it.
    // Raising the hint first keeps the sum for the top edge right, or a shorter hint would let the
    // button hang too low.
    const QSize hint = _import->sizeHint().expandedTo(QSize(0, 56));
    // Anchors the button 16 pixels from the right and bottom edges: in a page of 800 by 600, a
    // button of 150 by 56 goes to x 634, y 528. No layout does this, so it has to run on each
    // resize.
    _import->setGeometry(width() - hint.width() - 16, height() - hint.height() - 16, hint.width(), hint.height());
    _import->raise();
}

} // namespace kestrine
