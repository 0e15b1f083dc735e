#include "app/vellumix_app.h"

#include "app/app_builder.h"
#include "app/app_providers.h"
#include "app/app_theme.h"
#include "app/frame_callbacks.h"
#include "app/login_expired_prompt.h"
#include "app/routing/router_view.h"
#include "app/startup_signal.h"
#include "app/startup_update_check.h"
#include "core/async/async_providers.h"
#include "core/navigation/app_scope.h"
#include "shared/widgets/overlay_host.h"

#include <QVBoxLayout>

namespace kestrine {

const QString VellumixApp::kTitle = QStringLiteral("Kestrine 澄笺");

VellumixApp::VellumixApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , _container(container)
    , _router(container.read(appRouterProvider))
{
    setObjectName(QStringLiteral("vellumixApp"));
    setWindowTitle(kTitle);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::light().pageBackground());
    setPalette(palette);

    // The router's whole output: the root navigator, with the overlay host above all its pages.
    auto* routerOutput = new QWidget(this);
    routerOutput->setObjectName(QStringLiteral("routerOutput"));
    auto* outputLayout = new QVBoxLayout(routerOutput);
    outputLayout->setContentsMargins(0, 0, 0, 0);
    _overlays = new OverlayHost(container.read(clockProvider), routerOutput);
    new AppScope(PageContext { &_container, _router.get(), _overlays }, this);
    _routerView = new RouterView(*_router, context(), &rootNavigatorKey, routerOutput);
    outputLayout->addWidget(_routerView);
    _overlays->raise();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildApplicationFrame(_container, routerOutput));

    _frameCallbacks = new FrameCallbacks(this);

    // The login-expired prompt and the start-up update check never show their dialogs together.
    _startupUpdateCheck = new StartupUpdateCheck(*this, [this]() { return _loginPrompt && _loginPrompt->isShowing(); });
    _loginPrompt
        = new LoginExpiredPrompt(*this, [this]() { return _startupUpdateCheck && _startupUpdateCheck->isRunning(); });
    _startupUpdateCheck->start();

    StartupSignal::watch(*this);
}

VellumixApp::~VellumixApp()
{
    // The pages go before the router they belong to.
    delete _routerView;
    _routerView = nullptr;
}

PageContext VellumixApp::context() const
{
    return PageContext { &_container, _router.get(), _overlays };
}

LoginExpiredPrompt* VellumixApp::loginPrompt() const
{
    return _loginPrompt;
}

StartupUpdateCheck* VellumixApp::startupUpdateCheck() const
{
    return _startupUpdateCheck;
}

void VellumixApp::afterNextFrame(std::function<void()> callback)
{
    _frameCallbacks->add(std::move(callback));
}

} // namespace kestrine
