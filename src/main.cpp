#include "platform/engine_entry.h"

#include "bootstrap.h"

#include <QStringList>

extern "C" int kestrine_engine_main(const KestrineEngineStartup* startup)
{
    if (!startup || !startup->hostView) {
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
