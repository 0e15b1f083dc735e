/*
 * Copies a book into the notes library and shows how far that has got. The look follows from two
 * flags, _importing and _added, and refresh() alone turns them into text, icon, colours and
 * enabled state. It runs at construction, whenever the learner's list of copies changes, and when
 * an import starts or its callback fires. A click goes through startImport() to
 * importToNotebook(), which hands the copying task and the screen details to finishBookToNotes().
 */
#include "features/home/presentation/add_to_notebook_button.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/session/account_guard.h"
#include "features/books/books_providers.h"
#include "features/home/presentation/home_style.h"
#include "shared/widgets/busy_spinner.h"

#include <QHBoxLayout>

namespace kestrine {

namespace {

const QString kAddLabel = QStringLiteral("加入笔记库");
const QString kAddedLabel = QStringLiteral("已加入笔记库");
const QString kAddImporting = QStringLiteral("导入中…");
const QString kAddDoneText = QStringLiteral("「%1」已成功加入笔记库。\n章节内容已导入，可在全部笔记中阅读和批注。");
const QString kAddStay = QStringLiteral("留在素材中心");

constexpr char16_t kAddPlusIcon = 0xe145;
constexpr char16_t kAddCheckIcon = 0xe5ca;

// Copies the material's book, its chapters read from where it lives, into the notes library, for
// the learner who pressed, whoever signs in meanwhile.
QCoro::Task<> addToNotebookCopy(LearningMaterial material, AccountGuard learner, ProviderContainer& container)
{
    auto collecting = collectBookChapters(material, learner, container);
    std::vector<PublicBookChapter> chapters = co_await std::move(collecting);
    // The chapters are collected in full first; if that throws, the import is never started.
    auto importing = importBookToNotebook(material.ref(), material.name, std::move(chapters), container, learner);
    co_await std::move(importing);
}

} // namespace

AddToNotebookButton::AddToNotebookButton(
    LearningMaterial material, PageContext context, LearnerKey learner, QWidget* parent)
    : QPushButton(parent)
    , _material(std::move(material))
    , _context(context)
    , _learner(std::move(learner))
{
    setObjectName(QStringLiteral("addToNotebookButton"));
    setFixedHeight(HomeStyle::kActionHeight);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTypography::font(AppTypography::Role::LabelMedium));
    auto* inside = new QHBoxLayout(this);
    inside->setContentsMargins(8, 0, 0, 0);
    _spinner = new BusySpinner(12, 2, AppColors::color(ColorScheme::light().onPrimary), this);
    _spinner->hide();
    inside->addWidget(_spinner, 0, Qt::AlignLeft | Qt::AlignVCenter);
    inside->addStretch(1);
    connect(this, &QPushButton::clicked, this, &AddToNotebookButton::startImport);
    // Without a container the button keeps its "add" look and importToNotebook() returns at once.
    if (_context.container) {
        _addedSubscription
            = _context.container->listen(bookCopiesProvider(_learner), [this](const auto&, const auto&) { refresh(); });
    }
    refresh();
}

AddToNotebookButton::~AddToNotebookButton() = default;

void AddToNotebookButton::refresh()
{
    _added = false;
    if (_context.container) {
        // The learner's own copies: another learner's copy of the same book leaves it to be added.
        const auto copies = _context.container->read(bookCopiesProvider(_learner));
        // Only a settled list counts. While it loads or after it has failed, the book reads as not
        // added.
        _added = copies.hasValue() && !copies.isLoading() && !copies.hasError()
            && copies.value().contains(_material.ref());
    }
    const ColorScheme& scheme = ColorScheme::light();
    QColor ground = AppColors::color(AppColors::kBrand);
    QColor ink = AppColors::color(scheme.onPrimary);
    // Added wins over importing: if the list already holds the book while the import is still
    // finishing, the button turns grey and the spinner goes.
    if (_added) {
        ground = AppColors::color(scheme.surfaceContainerHigh);
        ink = AppColors::color(AppColors::kIcon);
        setText(kAddedLabel);
        setIcon(MaterialIcons::icon({ kAddCheckIcon, IconStyle::Filled }, ink));
    } else if (_importing) {
        setText(kAddImporting);
        setIcon(QIcon());
    } else {
        setText(kAddLabel);
        setIcon(MaterialIcons::icon({ kAddPlusIcon, IconStyle::Filled }, ink));
    }
    _spinner->setVisible(_importing && !_added);
    setEnabled(!_added && !_importing);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }")
                      .arg(ground.name(), ink.name()));
}

void AddToNotebookButton::startImport()
{
    // A QCoro task starts at once and runs on after its handle is dropped, so the slot need not
    // keep it.
    importToNotebook();
}

QCoro::Task<> AddToNotebookButton::importToNotebook()
{
    // The disabled button stops a second click; this stops a second direct call while one import
    // runs.
    if (_importing || !_context.container) {
        co_return;
    }
    // Set before the first suspension, so a call made during the wait already sees it.
    _importing = true;
    refresh();
    // The learner whose card this is, told by the screen's watcher: the copy is theirs, and its
    // confirmation is not shown once another learner is at the screen.
    const AccountGuard learner = _learner.guard();
    // The importing state ends only through this callback. No member is read after the co_await
    // below, so nothing there depends on the button still existing.
    BookToNotesScreen screen { _context, this,
        [this] {
            _importing = false;
            refresh();
        },
        kAddDoneText.arg(_material.name), kAddStay, learner };
    // The material and the guard are copied into the task, but the container goes by reference and
    // has to outlive the copying.
    auto finishing = finishBookToNotes(std::move(screen), addToNotebookCopy(_material, learner, *_context.container));
    co_await std::move(finishing);
}

} // namespace kestrine
