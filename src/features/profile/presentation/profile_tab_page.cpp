#include "features/profile/presentation/profile_tab_page.h"

#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/config/service_image_url.h"
#include "core/design_system/icons/material_icons.h"
#include "core/design_system/widgets/app_card.h"
#include "core/navigation/locations.h"
#include "core/navigation/navigator.h"
#include "features/auth/auth_providers.h"
#include "features/profile/presentation/profile_menu_item.h"
#include "features/profile/presentation/profile_style.h"
#include "features/profile/presentation/profile_user_card.h"
#include "features/updates/update_providers.h"
#include "shared/images/image_providers.h"
#include "shared/images/network_image_view.h"
#include "shared/widgets/page_app_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kProfileTitle = QStringLiteral("我的");

struct ProfileMenuEntry {
    char16_t glyph;
    QString title;
    QString subtitle;
};

const std::vector<ProfileMenuEntry>& profileMenuEntries()
{
    static const std::vector<ProfileMenuEntry> entries {
        { icons::kSettings, QStringLiteral("个人设置"), QStringLiteral("修改资料、英语等级、LLM配置") },
        { icons::kWorkspacePremium, QStringLiteral("权益升级"), QStringLiteral("会员特权、积分任务") },
        { icons::kSync, QStringLiteral("同步中心"), QStringLiteral("数据同步、备份与恢复") },
        { icons::kSystemUpdate, QStringLiteral("检查更新"), QStringLiteral("检测并下载最新版本") },
    };
    return entries;
}

// A thin line between two menu rows, starting after the icon column.
QWidget* profileMenuDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(16 + profile_style::kMenuIconBox + 16, 0, 0, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(AppColors::color(ColorScheme::light().outlineVariant).name()));
    row->addWidget(line);
    return holder;
}

} // namespace

ProfilePage::ProfilePage(PageContext context, QWidget* parent)
    : QWidget(parent)
    , _context(context)
{
    setObjectName(QStringLiteral("profilePage"));
    setupLayout();
    if (_context.container) {
        _sessionSubscription = _context.container->listen(
            sessionControllerProvider, [this](const auto&, const auto&) { showSession(); });
    }
    showSession();
}

ProfilePage::~ProfilePage() = default;

void ProfilePage::setupLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PageAppBar(kProfileTitle, _context.navigator, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    _userCard = new ProfileUserCard(list);
    connect(_userCard, &ProfileUserCard::loginClicked, this, [this] { push(locations::login()); });
    column->addWidget(_userCard);
    column->addWidget(setupMenu(list));
    column->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
}

QWidget* ProfilePage::setupMenu(QWidget* parent)
{
    auto* card = new AppCard(parent);
    card->setObjectName(QStringLiteral("profileMenu"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    for (const ProfileMenuEntry& entry : profileMenuEntries()) {
        if (!_menuItems.empty()) {
            rows->addWidget(profileMenuDivider(card));
        }
        auto* item = new ProfileMenuItem(entry.glyph, entry.title, entry.subtitle, card);
        rows->addWidget(item);
        _menuItems.push_back(item);
    }
    connect(_menuItems[0], &ProfileMenuItem::clicked, this, [this] { push(locations::settings()); });
    connect(_menuItems[1], &ProfileMenuItem::clicked, this, [this] { push(locations::profileMember()); });
    connect(_menuItems[2], &ProfileMenuItem::clicked, this, [this] { push(locations::profileSync()); });
    connect(_menuItems[3], &ProfileMenuItem::clicked, this, [this] { checkForUpdate(); });
    return card;
}

void ProfilePage::push(const QString& location)
{
    if (_context.navigator) {
        _context.navigator->push(location);
    }
}

QCoro::Task<> ProfilePage::checkForUpdate()
{
    if (!_context.container) {
        co_return;
    }
    UpdateCheckRunner runner = _context.container->read(updateCheckRunnerProvider);
    if (!runner) {
        co_return;
    }
    // No version is skipped here: one put off at start-up is offered again.
    UpdateCheckOptions options;
    options.manual = true;
    QCoro::Task<> check = runner(_context, std::move(options));
    co_await std::move(check);
}

void ProfilePage::showSession()
{
    std::optional<UserSession> user;
    if (_context.container) {
        const AsyncValue<SessionSnapshot> session = _context.container->read(sessionControllerProvider);
        if (session.hasValue()) {
            user = session.value().user;
        }
    }
    // Loading, failed without a value, no user or the local learner: the local learner's card.
    const bool local = !user || user->isLocal;
    _userCard->showUser(user, local);

    // An empty address, and a picture that cannot be loaded, show the person icon.
    const QString avatar = user && user->avatar ? *user->avatar : QString();
    if (avatar.isEmpty() || !_context.container) {
        _userCard->avatar()->setSource(QString(), nullptr);
        return;
    }
    const QString url = resolveServiceImageUrl(_context.container->read(appConfigProvider), avatar);
    _userCard->avatar()->setSource(url, _context.container->read(networkImageLoaderProvider));
}

} // namespace kestrine
