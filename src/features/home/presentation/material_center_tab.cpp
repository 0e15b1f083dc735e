/*
 * Puts a header and a tab bar over two material lists and runs the import and the copying of
 * server materials. A tap on a tab only asks the pager to slide; the highlight moves when the
 * pager reports that it has settled. A category chosen in one list is set on both. The two
 * coroutines take the learner's key before they first wait and finish by invalidating that
 * learner's local materials, so the result belongs to the learner they began with.
 */
#include "features/home/presentation/material_center_tab.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/providers/provider_container.h"
#include "features/books/books_providers.h"
#include "features/home/presentation/home_style.h"
#include "features/home/presentation/material_list_view.h"
#include "features/home/presentation/material_tab_item.h"
#include "features/home/presentation/material_tab_pager.h"
#include "shared/widgets/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kCentreTitle = QStringLiteral("素材中心");
const QString kCentreImport = QStringLiteral("导入素材");
const QString kCentrePublicTab = QStringLiteral("公共素材库");
const QString kCentreOwnTab = QStringLiteral("我的素材");
const QString kCentreImported = QStringLiteral("素材导入成功");
const QString kCentreNoteSeparator = QStringLiteral("；");

constexpr char16_t kCentrePlusIcon = 0xe145;

} // namespace

MaterialCenterTab::MaterialCenterTab(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("MaterialCenterTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(setupHeader());
    column->addWidget(setupTabBar());
    _pages = new MaterialTabPager(this);
    _public = new MaterialListView(MaterialListView::Kind::Public, _context, _pages);
    _own = new MaterialListView(MaterialListView::Kind::Own, _context, _pages);
    // The order fixes the indices used throughout: 0 is the public library, 1 the learner's own
    // materials. The tab clicks, selectTabItems(), tabButton() and the slide after an import rely
    // on it.
    _pages->addPage(_public);
    _pages->addPage(_own);
    // The tab bar follows the pages once they rest on a tab.
    connect(_pages, &MaterialTabPager::settled, this, &MaterialCenterTab::selectTabItems);
    // Both lists report to the same slot, so it does not matter which one the choice was made in.
    connect(_public, &MaterialListView::categoryChosen, this, &MaterialCenterTab::chooseCategory);
    connect(_own, &MaterialListView::categoryChosen, this, &MaterialCenterTab::chooseCategory);
    column->addWidget(_pages, 1);
    // The pager's signal only follows later moves, so the first tab is marked by hand.
    _publicTab->setSelected(true, false);
    if (_context.container) {
        // Another learner's server materials are copied when they come.
        _learner = LearnerWatcher(*_context.container, this, [this] { startSync(); });
    }
    // After the first frame: the page shows before the service is asked.
    QMetaObject::invokeMethod(this, &MaterialCenterTab::startSync, Qt::QueuedConnection);
}

MaterialCenterTab::~MaterialCenterTab() = default;

QWidget* MaterialCenterTab::setupHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(HomeStyle::kGridSideMargin, 20, HomeStyle::kGridSideMargin, 8);
    auto* title = new QLabel(kCentreTitle, header);
    title->setObjectName(QStringLiteral("materialCentreTitle"));
    QFont font = AppTypography::font(AppTypography::Role::HeadlineSmall);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    // The stretch pushes the import button to the right edge.
    row->addWidget(title, 1);
    _import = new QPushButton(kCentreImport, header);
    _import->setObjectName(QStringLiteral("materialImport"));
    _import->setCursor(Qt::PointingHandCursor);
    _import->setIcon(MaterialIcons::icon({ kCentrePlusIcon, IconStyle::Filled }, AppColors::color(AppColors::kBrand)));
    _import->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 6px 8px;"
                       " font-weight: 600; }")
            .arg(AppColors::color(AppColors::kBrand).name()));
    connect(_import, &QPushButton::clicked, this, &MaterialCenterTab::startImport);
    row->addWidget(_import);
    return header;
}

QWidget* MaterialCenterTab::setupTabBar()
{
    auto* bar = new QWidget(this);
    auto* outer = new QHBoxLayout(bar);
    outer->setContentsMargins(HomeStyle::kGridSideMargin, 4, HomeStyle::kGridSideMargin, 4);
    auto* track = new QFrame(bar);
    track->setObjectName(QStringLiteral("materialTabTrack"));
    // The selector names the track itself; a bare QFrame rule would also reach any frames nested
    // inside it.
    track->setStyleSheet(QStringLiteral("#materialTabTrack { background: %1; border-radius: 10px; }")
                             .arg(AppColors::color(ColorScheme::light().surfaceContainer).name()));
    auto* row = new QHBoxLayout(track);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    _publicTab = new MaterialTabItem(kCentrePublicTab, track);
    _ownTab = new MaterialTabItem(kCentreOwnTab, track);
    for (MaterialTabItem* tab : { _publicTab, _ownTab }) {
        tab->setObjectName(QStringLiteral("materialTab"));
        // Equal stretch gives both tabs the same width.
        row->addWidget(tab, 1);
    }
    // The highlight is left alone here; it follows through selectTabItems() once the slide is
    // over.
    connect(_publicTab, &MaterialTabItem::clicked, this, [this] { animateToTab(0); });
    connect(_ownTab, &MaterialTabItem::clicked, this, [this] { animateToTab(1); });
    outer->addWidget(track, 1);
    return bar;
}

int MaterialCenterTab::currentTab() const
{
    return _pages->currentIndex();
}

void MaterialCenterTab::setCurrentTab(int index)
{
    _pages->setCurrentIndex(index);
}

void MaterialCenterTab::animateToTab(int index)
{
    _pages->animateTo(index);
}

void MaterialCenterTab::selectTabItems()
{
    // During a slide currentIndex() already names the target, so the highlight uses the settled
    // index instead.
    const int settled = _pages->settledIndex();
    _publicTab->setSelected(settled == 0);
    _ownTab->setSelected(settled == 1);
}

void MaterialCenterTab::chooseCategory(const std::optional<QString>& category)
{
    // The list that reported the choice gets it back as well, which keeps both on one category,
    // including when it is std::nullopt.
    _public->setCategory(category);
    _own->setCategory(category);
}

void MaterialCenterTab::startImport()
{
    // The returned task is dropped; QCoro runs it on to its end all the same.
    importMaterial();
}

void MaterialCenterTab::startSync()
{
    // Serves both the queued call from the constructor and the learner watcher, neither of which
    // waits for the task.
    syncMaterialsOnLoad();
}

QCoro::Task<> MaterialCenterTab::importMaterial()
{
    if (!_context.container) {
        co_return;
    }
    // The tab can be destroyed while the dialog is open, so after the co_await no member may be
    // read until this pointer has been checked.
    QPointer<MaterialCenterTab> self = this;
    // Taken before the dialog opens: if another learner signs in meanwhile, the refresh below
    // still goes to the one who started the import.
    const LearnerKey learner = _learner.key();
    const ImportMaterialDialogRunner run = _context.container->read(importMaterialDialogProvider);
    auto showing = run(_context, std::nullopt);
    const std::optional<QString> saved = co_await std::move(showing);
    // No value means nothing was saved, and the tab stays as it is. An empty string means a plain
    // success, and any other text is a note: "X" is shown as "素材导入成功；X".
    if (!saved || !self) {
        co_return;
    }
    if (_context.overlays) {
        if (saved->isEmpty()) {
            _context.overlays->showSnackBar(kCentreImported);
        } else {
            // What was left out is read with the confirmation, and takes longer to read.
            _context.overlays->showSnackBar(kCentreImported + kCentreNoteSeparator + *saved,
                SnackBarOptions { .duration = std::chrono::milliseconds(8000) });
        }
    }
    // Invalidated before the slide, so the own tab does not arrive on a list that is still taken
    // as current.
    _context.container->invalidate(localMaterialsProvider(learner));
    animateToTab(1);
}

QCoro::Task<> MaterialCenterTab::syncMaterialsOnLoad()
{
    if (!_context.container) {
        co_return;
    }
    QPointer<MaterialCenterTab> self = this;
    // Watched apart from the tab, since either can disappear while the copying runs.
    const QPointer<ProviderContainer> container = _context.container;
    const LearnerKey learner = _learner.key();
    // A learner who does not work with the service has no server materials to copy, so the local
    // list is left untouched.
    if (!learner.guard().usesService()) {
        co_return;
    }
    auto syncing = syncRemoteMaterialsToLocal(*container, learner.guard());
    co_await std::move(syncing);
    if (self && container) {
        // Uses the key from the start, not the watcher's present one, because the copied materials
        // belong to that learner.
        container->invalidate(localMaterialsProvider(learner));
    }
}

} // namespace kestrine
