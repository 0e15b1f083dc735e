#include "features/home/presentation/material_center_tab.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/providers/provider_container.h"
#include "features/auth/auth_providers.h"
#include "features/books/books_providers.h"
#include "features/home/presentation/home_style.h"
#include "features/home/presentation/material_list_view.h"
#include "shared/widgets/overlay_host.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kCentreTitle = QStringLiteral("素材中心");
const QString kCentreImport = QStringLiteral("导入素材");
const QString kCentrePublicTab = QStringLiteral("公共素材库");
const QString kCentreOwnTab = QStringLiteral("我的素材");
const QString kCentreImported = QStringLiteral("素材导入成功");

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
    _pages = new QStackedWidget(this);
    _public = new MaterialListView(MaterialListView::Kind::Public, _context, _pages);
    _own = new MaterialListView(MaterialListView::Kind::Own, _context, _pages);
    _pages->addWidget(_public);
    _pages->addWidget(_own);
    connect(_public, &MaterialListView::categoryChosen, this, &MaterialCenterTab::chooseCategory);
    connect(_own, &MaterialListView::categoryChosen, this, &MaterialCenterTab::chooseCategory);
    column->addWidget(_pages, 1);
    styleTabs();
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
    track->setStyleSheet(QStringLiteral("#materialTabTrack { background: %1; border-radius: 10px; }")
                             .arg(AppColors::color(ColorScheme::light().surfaceContainer).name()));
    auto* row = new QHBoxLayout(track);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    _publicTab = new QPushButton(kCentrePublicTab, track);
    _ownTab = new QPushButton(kCentreOwnTab, track);
    for (QPushButton* tab : { _publicTab, _ownTab }) {
        tab->setObjectName(QStringLiteral("materialTab"));
        tab->setCursor(Qt::PointingHandCursor);
        tab->setMinimumHeight(34);
        row->addWidget(tab, 1);
    }
    connect(_publicTab, &QPushButton::clicked, this, [this] { setCurrentTab(0); });
    connect(_ownTab, &QPushButton::clicked, this, [this] { setCurrentTab(1); });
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
    styleTabs();
}

void MaterialCenterTab::styleTabs()
{
    const int current = _pages ? _pages->currentIndex() : 0;
    for (int i = 0; i < 2; ++i) {
        QPushButton* tab = tabButton(i);
        const bool selected = i == current;
        QFont font = AppTypography::font(AppTypography::Role::LabelLarge);
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        tab->setFont(font);
        tab->setStyleSheet(selected
                ? QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px; }")
                      .arg(AppColors::color(AppColors::kBrand).name(),
                          AppColors::color(AppColors::kCardBackground).name())
                : QStringLiteral("QPushButton { color: %1; background: transparent; border: none; }")
                      .arg(AppColors::color(AppColors::kIcon).name()));
        if (selected) {
            auto* shadow = new QGraphicsDropShadowEffect(tab);
            shadow->setBlurRadius(8);
            shadow->setOffset(0, 1);
            QColor shade = AppColors::color(ColorScheme::light().shadow);
            shade.setAlpha(30);
            shadow->setColor(shade);
            tab->setGraphicsEffect(shadow);
        } else {
            tab->setGraphicsEffect(nullptr);
        }
    }
}

void MaterialCenterTab::chooseCategory(const std::optional<QString>& category)
{
    _public->setCategory(category);
    _own->setCategory(category);
}

void MaterialCenterTab::startImport()
{
    importMaterial();
}

void MaterialCenterTab::startSync()
{
    syncMaterialsOnLoad();
}

QCoro::Task<> MaterialCenterTab::importMaterial()
{
    if (!_context.container) {
        co_return;
    }
    QPointer<MaterialCenterTab> self = this;
    const ImportMaterialDialogRunner run = _context.container->read(importMaterialDialogProvider);
    auto showing = run(_context, std::nullopt);
    const bool saved = co_await std::move(showing);
    if (!saved || !self) {
        co_return;
    }
    if (_context.overlays) {
        _context.overlays->showSnackBar(kCentreImported);
    }
    _context.container->invalidate(localMaterialsProvider);
    setCurrentTab(1);
}

QCoro::Task<> MaterialCenterTab::syncMaterialsOnLoad()
{
    if (!_context.container) {
        co_return;
    }
    ProviderContainer* container = _context.container;
    const std::optional<SessionSnapshot> session = container->read(sessionControllerProvider).valueOrNull();
    if (!session || (session->user && session->user->isLocal)) {
        co_return;
    }
    auto syncing = syncRemoteMaterialsToLocal(*container);
    co_await std::move(syncing);
    container->invalidate(localMaterialsProvider);
}

} // namespace kestrine
