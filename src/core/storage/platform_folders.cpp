/*
 * Looks up the user's folders through Qt on each call and hands them out behind the abstract
 * interface. It only builds paths and creates no folder.
 */
#include "core/storage/platform_folders.h"

#include "core/config/package_info.h"

#include <QDir>
#include <QStandardPaths>

namespace kestrine {

namespace {

class SystemPlatformFolders final : public PlatformFolders {
public:
    QString documents() const override { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
    QString support() const override
    {
        // The support folder is named by the runner's company and product names.
        const PackageInfo info = PackageInfo::current();
        // The generic location carries no application name, so company and product are appended
        // here exactly once, giving base/company/product.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
            + info.companyName + QLatin1Char('/') + info.productName;
    }
    QString temporary() const override { return QDir::tempPath(); }
};

} // namespace

std::shared_ptr<PlatformFolders> PlatformFolders::system()
{
    return std::make_shared<SystemPlatformFolders>();
}

} // namespace kestrine
