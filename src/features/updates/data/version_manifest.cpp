/*
 * Turns the raw bytes of the published version file into typed values and works out the name a
 * package is saved under. The version fields are checked at once, while the Windows entry travels
 * on as raw JSON and is read by PackageSource::fromJson only later, so a malformed entry does not
 * stop the version check itself. Text fields are lenient and fall back to empty; a version code of
 * the wrong kind or size throws a FormatError.
 */
#include "features/updates/data/version_manifest.h"

#include "core/storage/app_paths.h"

#include "core/errors/app_failure.h"

#include <QUrl>

#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrine {

namespace {

// A missing key and a value without a text form both come back as an empty string, so callers
// cannot tell them apart.
QString textForm(const Json& object, std::string_view key)
{
    const Json* value = json::find(object, key);
    if (!value) {
        return {};
    }
    return json::valueAsText(*value).value_or(QString());
}

} // namespace

VersionManifest VersionManifest::fromJson(const Json& body)
{
    if (!body.is_object()) {
        throw FormatError(QStringLiteral("The version file is not a JSON object"));
    }
    VersionManifest manifest;
    manifest.latestVersionName = textForm(body, "latestVersionName");
    manifest.updateLog = textForm(body, "updateLog");
    const Json* force = json::find(body, "forceUpdate");
    manifest.forceUpdate = force && force->is_boolean() && force->get<bool>();

    const Json* code = json::find(body, "latestVersionCode");
    if (code && !code->is_null()) {
        if (!code->is_number()) {
            throw FormatError(QStringLiteral("latestVersionCode is not a number"));
        }
        if (code->is_number_float()) {
            const double real = code->get<double>();
            // Tested before the cast, because converting a double beyond the range of qint64 is
            // undefined. The bound lies just under 2^53, so whole numbers up to it are exact; -4.9
            // is cut to -4.
            if (!std::isfinite(real) || std::abs(real) > 9.0e15) {
                throw FormatError(QStringLiteral("latestVersionCode is out of range"));
            }
            manifest.latestVersionCode = qint64(std::trunc(real));
        } else if (code->is_number_unsigned()) {
            const auto value = code->get<std::uint64_t>();
            // Anything above 2^63 - 1 would not fit the signed code.
            if (value > std::uint64_t(std::numeric_limits<qint64>::max())) {
                throw FormatError(QStringLiteral("latestVersionCode is out of range"));
            }
            manifest.latestVersionCode = qint64(value);
        } else {
            manifest.latestVersionCode = code->get<qint64>();
        }
    }

    const Json* windows = json::find(body, "windows");
    if (windows && !windows->is_null()) {
        manifest.windows = *windows;
    }
    return manifest;
}

VersionManifest VersionManifest::fromBody(const QByteArray& body)
{
    const Json decoded = json::parse(body.isEmpty() ? QByteArrayLiteral("{}") : body);
    return fromJson(decoded);
}

PackageSource PackageSource::fromJson(const Json& windows)
{
    if (!windows.is_object()) {
        throw FormatError(QStringLiteral("The Windows package entry is not a JSON object"));
    }
    PackageSource source;
    source.downloadUrl = textForm(windows, "downloadUrl");
    // md5OfFile() gives lower-case hex, so a digest published in capitals must be lowered to
    // compare equal.
    source.md5 = textForm(windows, "md5").toLower();
    return source;
}

std::optional<QString> packageFileName(const QUrl& url)
{
    // Split the encoded path, so an encoded "/" stays inside its segment and is caught below.
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    // "/a/b%2Fc.zip" gives the segment "b%2Fc.zip", decoded to "b/c.zip" and refused; a path
    // ending in "/" gives an empty name.
    const QString encodedSegment = encodedPath.section(QLatin1Char('/'), -1);
    const QString name = QUrl::fromPercentEncoding(encodedSegment.toUtf8());
    if (!AppPaths::isSafeName(name)) {
        return std::nullopt;
    }
    return name;
}

} // namespace kestrine
