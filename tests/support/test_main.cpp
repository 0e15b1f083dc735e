// The main of every test executable: an offscreen QApplication, a temporary home for each process,
// and GoogleTest.
#include "support/test_environment.h"

#include "build_info.h"
#include "platform/script_interpreter.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program runs scripts (platform/script_interpreter.h).
    kestrine::platform::interpretScriptsOnly();
    kestrine::test::isolateHome();
    QApplication app(argc, argv);
    // Declared as the program declares them, so the library reads the same version block.
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRINE_PRODUCT_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral(KESTRINE_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(KESTRINE_PRODUCT_NAME));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
