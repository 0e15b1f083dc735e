#include "platform/engine_entry.h"

#include "bootstrap.h"
#include "core/config/app_config.h"
#include "platform/startup_marks.h"

#include <QDebug>
#include <QStringList>

#include <optional>

extern "C" int kestrine_engine_main(const KestrineEngineStartup* startup)
{
    kestrine::platform::markStartup("library entered");
    if (!startup || !startup->hostView) {
        return 1;
    }
    // An API address the session token could cross a network in clear to stops the start here,
    // before anything talks to the service; the program then ends with this message.
    if (const std::optional<QString> refusal = kestrine::AppConfig::environmentRefusal()) {
        qCritical().noquote() << *refusal;
        return 1;
    }
    // The entry routine takes no arguments of its own: what the runner passed is kept, not used.
    QStringList arguments;
    for (int i = 0; i < startup->argc; ++i) {
        arguments << QString::fromUtf8(startup->argv[i]);
    }
    kestrine::EngineContext context;
    context.arguments = arguments;
    context.registrar = startup->registrar;
    context.hostView = startup->hostView;
    kestrine::bootstrap(context);
    return 0;
}
