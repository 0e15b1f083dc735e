#include "core/storage/preferences.h"

#include "core/errors/app_failure.h"
#include "core/storage/platform_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace kestrine {

namespace {
const QString kFileName = QStringLiteral("preferences.ini");

// A purpose names a key of its own inside the group, never another group or key.
std::optional<QString> fileDialogFolderKey(const QString& purpose)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9]{0,63}$"));
    if (!name.match(purpose).hasMatch()) {
        return std::nullopt;
    }
    return QLatin1String(Preferences::kFileDialogFolders) + QLatin1Char('/') + purpose;
}
} // namespace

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

std::optional<QString> Preferences::readText(const QString& key) const
{
    const QVariant value = _settings->value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

void Preferences::write(const QString& key, const QVariant& value)
{
    _settings->setValue(key, value);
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

std::optional<QString> Preferences::fileDialogFolder(const QString& purpose) const
{
    const std::optional<QString> key = fileDialogFolderKey(purpose);
    return key ? readText(*key) : std::nullopt;
}

void Preferences::setFileDialogFolder(const QString& purpose, const QString& folder)
{
    if (const std::optional<QString> key = fileDialogFolderKey(purpose)) {
        write(*key, folder);
    }
}

} // namespace kestrine
