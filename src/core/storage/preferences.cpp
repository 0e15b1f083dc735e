/*
 * Reads and writes typed settings in an INI file through QSettings. Each public accessor pairs one
 * key from `Stores` with readInt or readText, or with write or remove. Both changing paths end in
 * flush, so a setter returns only after the file was synced, or throws. A missing or unreadable
 * value comes back as an empty optional, and defaults are left to the caller.
 */
#include "core/storage/preferences.h"

#include "core/errors/app_failure.h"
#include "core/storage/platform_folders.h"
#include "core/storage/stores.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace kestrine {

namespace {

// A purpose names a key of its own inside the group, never another group or key.
std::optional<PreferenceKey> fileDialogFolderKey(qint64 owner, const QString& purpose)
{
    // One letter, then at most 63 letters or digits: "backupFolder" passes, while "", "2nd" and
    // "a/b" do not. QSettings treats a slash as a group separator, so a purpose holding one would
    // land in another group.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9]{0,63}$"));
    if (!name.match(purpose).hasMatch()) {
        return std::nullopt;
    }
    return Stores::fileDialogFolder.of(owner, purpose);
}
} // namespace

Preferences::Preferences(const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    _settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

// Defaulted here and not in the header, where QSettings is only forward declared: the unique_ptr
// needs the complete type to delete it.
Preferences::~Preferences() = default;

QString Preferences::defaultFilePath(const PlatformFolders& folders)
{
    return Stores::preferencesFile.in(folders.support());
}

QString Preferences::filePath() const
{
    return _settings->fileName();
}

std::optional<qint64> Preferences::readInt(const PreferenceKey& key) const
{
    const QVariant value = _settings->value(key.text());
    bool ok = false;
    // INI values load as text, so the number is parsed: "12" gives 12, "abc" gives none.
    const qint64 number = value.toLongLong(&ok);
    if (!value.isValid() || !ok) {
        return std::nullopt;
    }
    return number;
}

std::optional<QString> Preferences::readText(const PreferenceKey& key) const
{
    const QVariant value = _settings->value(key.text());
    // QSettings loads an entry with unquoted commas as a string list, which counts as none here.
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

void Preferences::write(const PreferenceKey& key, const QVariant& value)
{
    _settings->setValue(key.text(), value);
    flush();
}

void Preferences::remove(const PreferenceKey& key)
{
    // QSettings also removes any keys below this one; an absent key is no error.
    _settings->remove(key.text());
    flush();
}

void Preferences::flush()
{
    // setValue and remove change only the copy in memory until this sync. After a throw the change
    // is still in memory, so later reads through this object see it.
    _settings->sync();
    if (_settings->status() != QSettings::NoError) {
        throw StateError(QStringLiteral("无法保存设置，请检查磁盘空间和文件权限"));
    }
}

std::optional<qint64> Preferences::sessionUserId() const
{
    return readInt(Stores::sessionUserId);
}

void Preferences::setSessionUserId(qint64 userId)
{
    write(Stores::sessionUserId, userId);
}

void Preferences::removeSessionUserId()
{
    remove(Stores::sessionUserId);
}

std::optional<QString> Preferences::legacySessionToken() const
{
    return readText(Stores::legacySessionToken);
}

void Preferences::removeLegacySessionToken()
{
    remove(Stores::legacySessionToken);
}

std::optional<qint64> Preferences::updateIgnoredCode() const
{
    return readInt(Stores::updateIgnoredCode);
}

void Preferences::setUpdateIgnoredCode(qint64 code)
{
    write(Stores::updateIgnoredCode, code);
}

std::optional<QString> Preferences::lastLoginAccount() const
{
    return readText(Stores::lastLoginAccount);
}

void Preferences::setLastLoginAccount(const QString& account)
{
    write(Stores::lastLoginAccount, account);
}

std::optional<QString> Preferences::fileDialogFolder(qint64 owner, const QString& purpose) const
{
    const std::optional<PreferenceKey> key = fileDialogFolderKey(owner, purpose);
    // A refused purpose looks the same as a folder that was never stored.
    return key ? readText(*key) : std::nullopt;
}

std::optional<bool> Preferences::shootAutoLocation(qint64 owner) const
{
    const std::optional<qint64> value = readInt(Stores::shootAutoLocation.of(owner));
    // None stays distinct from false, and any nonzero number reads as true.
    return value ? std::optional<bool>(*value != 0) : std::nullopt;
}

void Preferences::setShootAutoLocation(qint64 owner, bool autoLocation)
{
    // Stored as a number because readInt reads it back: a bool would be saved as the text "true",
    // which does not parse as an integer.
    write(Stores::shootAutoLocation.of(owner), autoLocation ? 1 : 0);
}

std::optional<qint64> Preferences::shootStyle(qint64 owner) const
{
    return readInt(Stores::shootStyle.of(owner));
}

void Preferences::setShootStyle(qint64 owner, qint64 style)
{
    write(Stores::shootStyle.of(owner), style);
}

void Preferences::setFileDialogFolder(qint64 owner, const QString& purpose, const QString& folder)
{
    // A refused purpose is dropped without an error; a failed write still throws.
    if (const std::optional<PreferenceKey> key = fileDialogFolderKey(owner, purpose)) {
        write(*key, folder);
    }
}

} // namespace kestrine
