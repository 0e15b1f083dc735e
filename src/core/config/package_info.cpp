/*
 * Splits a product version at its first plus sign and gathers the program's declared version and
 * names, each with its own build-time fallback.
 */
#include "core/config/package_info.h"

#include "build_info.h"

#include <QCoreApplication>

namespace kestrine {

PackageInfo PackageInfo::fromVersionBlock(
    const QString& productVersion, const QString& companyName, const QString& productName)
{
    PackageInfo info;
    info.productVersion = productVersion;
    // For "1.0.0+3" the index is 5: left(5) gives "1.0.0" and mid(6) gives "3". A version that
    // ends in the plus sign also leaves the build number empty.
    const qsizetype plus = productVersion.indexOf(QLatin1Char('+'));
    info.version = plus < 0 ? productVersion : productVersion.left(plus);
    info.buildNumber = plus < 0 ? QString() : productVersion.mid(plus + 1);
    info.companyName = companyName;
    info.productName = productName;
    return info;
}

PackageInfo PackageInfo::current()
{
    const QString version = QCoreApplication::applicationVersion();
    const QString company = QCoreApplication::organizationName();
    const QString product = QCoreApplication::applicationName();
    return fromVersionBlock(version.isEmpty() ? QStringLiteral(KESTRINE_PRODUCT_VERSION) : version,
        company.isEmpty() ? QStringLiteral(KESTRINE_COMPANY_NAME) : company,
        product.isEmpty() ? QStringLiteral(KESTRINE_PRODUCT_NAME) : product);
}

} // namespace kestrine
