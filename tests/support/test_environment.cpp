/*
 * Keeps a test process and its single tests away from the user's own files and settings. One part
 * redirects the process-wide environment once at start-up, another changes one variable for the
 * life of an object. The last gives a test its own folder tree, whose single shared folders object
 * feeds both the container override and the storage paths, so both see the same directories.
 */
#include "support/test_environment.h"

#include "core/storage/storage_providers.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdlib>

namespace kestrine::test {

void isolateHome()
{
    // Static, so the folder outlives this call and a second call reuses it.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kestrine-test-home-XXXXXX"));
    const QByteArray path = home.path().toUtf8();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_DOCUMENTS_DIR", path + "/Documents");
    // The root view checks for updates at start-up: keep that on loopback, where nothing answers.
    if (qEnvironmentVariableIsEmpty("KESTRINE_API_BASE_URL")) {
        qputenv("KESTRINE_API_BASE_URL", "http://127.0.0.1:9/api");
    }
    QStandardPaths::setTestModeEnabled(true);
}

QString sourceFile(const QString& relative)
{
    return QDir(QStringLiteral(KESTRINE_SOURCE_DIR)).filePath(relative);
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const QByteArray& value)
    : _name(name)
{
    // Tests for set, not for non-empty: a variable that was set to nothing comes back empty
    // instead of being removed.
    if (qEnvironmentVariableIsSet(name)) {
        _previous = qgetenv(name);
    }
    qputenv(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (_previous) {
        qputenv(_name, *_previous);
    } else {
        qunsetenv(_name);
    }
}

TemporaryStorage::TemporaryStorage()
{
    QDir(_dir.path()).mkpath(QStringLiteral("Documents"));
    QDir(_dir.path()).mkpath(QStringLiteral("Support"));
    QDir(_dir.path()).mkpath(QStringLiteral("Temp"));
    _folders = std::make_shared<FixedPlatformFolders>(documents(), support(), temporary());
}

TemporaryStorage::~TemporaryStorage() = default;

ProviderOverride TemporaryStorage::override() const
{
    return platformFoldersProvider.overrideWithValue(_folders);
}

std::shared_ptr<AppPaths> TemporaryStorage::paths() const
{
    return std::make_shared<AppPaths>(_folders);
}

QString TemporaryStorage::documents() const
{
    return _dir.filePath(QStringLiteral("Documents"));
}

QString TemporaryStorage::support() const
{
    return _dir.filePath(QStringLiteral("Support"));
}

QString TemporaryStorage::temporary() const
{
    return _dir.filePath(QStringLiteral("Temp"));
}

QString TemporaryStorage::path(const QString& relative) const
{
    // Resolves against the root above the three folders, so "Documents/a.txt" lies inside
    // documents(); nothing is created here.
    return _dir.filePath(relative);
}

} // namespace kestrine::test
