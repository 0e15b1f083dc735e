#pragma once

#include "core/json/json.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrine {

// The published version file as the update check reads it.
struct VersionManifest {
    // Build number of the newest published build; none when the file names none.
    std::optional<qint64> latestVersionCode;
    QString latestVersionName;
    QString updateLog;
    // Only the JSON value true makes an update mandatory.
    bool forceUpdate = false;
    // The Windows package entry as published: an empty object when missing or null; anything else
    // is kept as it is and refused when the download starts.
    Json windows = Json::object();

    // Reads a decoded version file; a body that is not an object or a "latestVersionCode" that is
    // not a number fails with a FormatError. Real numbers are truncated (4.9 reads as 4).
    static VersionManifest fromJson(const Json& body);
    // Decodes the body of the version file ("{}" when empty) and reads it.
    static VersionManifest fromBody(const QByteArray& body);
};

// Where the Windows package comes from and how to check it.
struct PackageSource {
    QString downloadUrl;
    // The expected MD5 digest as hex, lower case; empty skips the check.
    QString md5;

    // Reads `windows`; fails with a FormatError when it is not an object.
    static PackageSource fromJson(const Json& windows);
};

// The name the package is saved under: the last segment of the address's path, without query or
// fragment. None when that is empty, "." or "..", or holds a path separator.
std::optional<QString> packageFileName(const QUrl& url);

} // namespace kestrine
