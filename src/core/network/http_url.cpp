/*
 * Builds request addresses as text and compares origins by their parts. join() settles the path
 * first, then appends what encodeQuery() returns. That in turn walks the JSON parameters
 * recursively and collects finished "key=value" pieces in one list, so the separators go in once
 * at the end.
 */
#include "core/network/http_url.h"

#include <QRegularExpression>

namespace kestrine::http_url {

namespace {

QString encodeComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The key stays raw until a leaf is reached, so nested names are encoded just once: { "a": { "b":
// [1, 2] } } gives a%5Bb%5D=1&a%5Bb%5D=2. An empty list or object adds nothing.
void encodeValue(const QString& key, const Json& value, QStringList& out)
{
    if (value.is_null()) {
        return;
    }
    if (value.is_array()) {
        for (const Json& item : value) {
            encodeValue(key, item, out);
        }
        return;
    }
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            encodeValue(key + QLatin1Char('[') + json::toQString(it.key()) + QLatin1Char(']'), it.value(), out);
        }
        return;
    }
    out.append(encodeComponent(key) + QLatin1Char('=') + encodeComponent(json::valueAsText(value).value_or(QString())));
}

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https")) {
        return 443;
    }
    if (scheme == QLatin1String("http")) {
        return 80;
    }
    return -1;
}

} // namespace

QString encodeQuery(const Json& query)
{
    QStringList parts;
    if (query.is_object()) {
        for (auto it = query.begin(); it != query.end(); ++it) {
            encodeValue(json::toQString(it.key()), it.value(), parts);
        }
    }
    return parts.join(QLatin1Char('&'));
}

QUrl join(const QString& baseUrl, const QString& path, const Json& query)
{
    static const QRegularExpression absolute(QStringLiteral("^https?:"), QRegularExpression::CaseInsensitiveOption);
    QString url = path;
    if (!absolute.match(path).hasMatch()) {
        url = baseUrl + path;
        const QStringList pieces = url.split(QStringLiteral(":/"));
        if (pieces.size() == 2) {
            QString rest = pieces[1];
            rest.replace(QStringLiteral("//"), QStringLiteral("/"));
            url = pieces[0] + QStringLiteral(":/") + rest;
        }
    }
    const QString encoded = encodeQuery(query);
    if (!encoded.isEmpty()) {
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + encoded;
    }
    return QUrl(url);
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower() || a.host().toLower() != b.host().toLower()) {
        return false;
    }
    // A missing port counts as the scheme's default, so an https address without one matches the
    // same host with 443.
    return a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

} // namespace kestrine::http_url
