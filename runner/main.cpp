#include "engine_loader.h"

#include "build_info.h"
#include "platform/plugin_registrar.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRINE_PRODUCT_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral(KESTRINE_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(KESTRINE_PRODUCT_NAME));

    QWidget window;
    window.setWindowTitle(QStringLiteral(KESTRINE_PRODUCT_NAME));
    window.resize(1280, 720);

    QStringList arguments = app.arguments();
    arguments.removeFirst();
    kestrine::platform::PluginRegistrar registrar;
    kestrine::runner::EngineLoader engine(kestrine::runner::EngineLoader::defaultLibraryPath());
    if (!engine.start(arguments, &registrar, &window)) {
        return 1;
    }
    window.show();
    return app.exec();
}
