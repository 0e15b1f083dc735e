#pragma once

#include "core/storage/store_names.h"

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace kestrine {

class PlatformFolders;

// The key-value preferences of the application, one typed accessor per key, each key declared in
// core/storage/stores.h (`Stores::sessionUserId`, ...). Values that are not secrets only: tokens and
// keys live in the secure credential store. Writes go to disk at once; a write that fails throws a
// StateError.
class Preferences final {
public:
    // Preferences kept in the INI file at `filePath`.
    explicit Preferences(const QString& filePath);
    ~Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The file in the application support folder.
    static QString defaultFilePath(const PlatformFolders& folders);

    // The stored session's user id, and a token an earlier version kept here: written by anyone who
    // sets up a session's files, read only by the session store (whose they are): whose session it
    // is comes from the account guard.
    void setSessionUserId(qint64 userId);
    void removeSessionUserId();
    void removeLegacySessionToken();

    std::optional<qint64> updateIgnoredCode() const;
    void setUpdateIgnoredCode(qint64 code);

    std::optional<QString> lastLoginAccount() const;
    void setLastLoginAccount(const QString& account);

    // The folder the file dialog of `purpose` (letters and digits, e.g. "backupFolder") of the
    // learner whose owner id is `owner` (`Learner::ownerId`) last ended in; none for any other purpose.
    std::optional<QString> fileDialogFolder(qint64 owner, const QString& purpose) const;
    void setFileDialogFolder(qint64 owner, const QString& purpose, const QString& folder);

    // The quick-capture settings of the learner whose owner id is `owner` (`Learner::ownerId`): whether
    // the photo preview records the place, and the caption style by its number; none until set.
    std::optional<bool> shootAutoLocation(qint64 owner) const;
    void setShootAutoLocation(qint64 owner, bool autoLocation);
    std::optional<qint64> shootStyle(qint64 owner) const;
    void setShootStyle(qint64 owner, qint64 style);

    QString filePath() const;

private:
    friend class PrefsSessionStore;

    std::optional<qint64> sessionUserId() const;
    std::optional<QString> legacySessionToken() const;

    std::optional<qint64> readInt(const PreferenceKey& key) const;
    std::optional<QString> readText(const PreferenceKey& key) const;
    void write(const PreferenceKey& key, const QVariant& value);
    void remove(const PreferenceKey& key);
    void flush();

    std::unique_ptr<QSettings> _settings;
};

} // namespace kestrine
