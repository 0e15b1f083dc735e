#include "bootstrap.h"

#include "app/app_theme.h"
#include "app/init_system_proxy.h"
#include "app/provider_scope.h"
#include "app/vellumix_app.h"
#include "core/network/network_providers.h"
#include "core/platform/platform_providers.h"
#include "platform/platform_services.h"
#include "platform/startup_marks.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace kestrine {

namespace {

QStringList g_arguments;

void runApp(QWidget* hostView, ProviderScope* scope)
{
    auto* layout = hostView->layout();
    if (!layout) {
        layout = new QVBoxLayout(hostView);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    scope->layout()->addWidget(new VellumixApp(scope->container(), scope));
    layout->addWidget(scope);
    scope->show();
}

QCoro::Task<> startUp(QPointer<QWidget> hostView, std::vector<ProviderOverride> overrides,
    std::shared_ptr<platform::SystemProxy> proxyChannel)
{
    // The run's container comes first: the platform's proxy answer is kept there.
    QPointer<ProviderScope> scope = new ProviderScope(std::move(overrides), hostView);
    scope->hide();
    auto asking = initSystemProxy(scope->container().read(systemProxyTextProvider), std::move(proxyChannel));
    co_await std::move(asking);
    if (!hostView || !scope) {
        co_return;
    }
    runApp(hostView, scope);
}

} // namespace

const QStringList& engineArguments()
{
    return g_arguments;
}

void bootstrap(const EngineContext& context)
{
    g_arguments = context.arguments;
    // The runner's plug-ins reach the run through its container; overrides of the caller win.
    const platform::PlatformServices services = platform::PlatformServices::fromRegistrar(context.registrar);
    std::vector<ProviderOverride> overrides { platformServicesProvider.overrideWithValue(services) };
    overrides.insert(overrides.end(), context.overrides.begin(), context.overrides.end());
    // The UI bindings: the theme, its fonts and the locale of the toolkit's own labels.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        AppTheme::light().apply(*application);
    }
    platform::markStartup("theme and fonts applied");
    startUp(context.hostView, std::move(overrides), services.systemProxy);
}

} // namespace kestrine
