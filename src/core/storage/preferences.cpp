#include "core/storage/preferences.h"

#include "core/errors/app_failure.h"
#include "core/storage/platform_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kestrine {

namespace {
const QString kFileName = QStringLiteral("preferences.ini");
}

Preferences::Preferences(const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    _settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

Preferences::~Preferences() = default;

QString Preferences::defaultFilePath(const PlatformFolders& folders)
{
    return QDir(folders.support()).filePath(kFileName);
}

QString Preferences::filePath() const
{
    return _settings->fileName();
}

std::optional<qint64> Preferences::readInt(const char* key) const
{
    const QVariant value = _settings->value(QLatin1String(key));
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!value.isValid() || !ok) {
        return std::nullopt;
    }
    return number;
}

std::optional<QString> Preferences::readText(const char* key) const
{
    const QVariant value = _settings->value(QLatin1String(key));
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

void Preferences::write(const char* key, const QVariant& value)
{
    _settings->setValue(QLatin1String(key), value);
    flush();
}

void Preferences::remove(const char* key)
{
    _settings->remove(QLatin1String(key));
    flush();
}

void Preferences::flush()
{
    _settings->sync();
    if (_settings->status() != QSettings::NoError) {
        throw StateError(QStringLiteral("无法保存设置，请检查磁盘空间和文件权限"));
    }
}

std::optional<qint64> Preferences::sessionUserId() const
{
    return readInt(kSessionUserId);
}

void Preferences::setSessionUserId(qint64 userId)
{
    write(kSessionUserId, userId);
}

void Preferences::removeSessionUserId()
{
    remove(kSessionUserId);
}

std::optional<QString> Preferences::legacySessionToken() const
{
    return readText(kLegacySessionToken);
}

void Preferences::removeLegacySessionToken()
{
    remove(kLegacySessionToken);
}

std::optional<qint64> Preferences::updateIgnoredCode() const
{
    return readInt(kUpdateIgnoredCode);
}

void Preferences::setUpdateIgnoredCode(qint64 code)
{
    write(kUpdateIgnoredCode, code);
}

std::optional<QString> Preferences::lastLoginAccount() const
{
    return readText(kLoginLastAccount);
}

void Preferences::setLastLoginAccount(const QString& account)
{
    write(kLoginLastAccount, account);
}

} // namespace kestrine
