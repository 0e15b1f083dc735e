/*
 * Resolves a location string to a route. matchLocation splits the text into path and query, tries
 * the route patterns in table order and fills the RouteState from the first that fits. When none
 * fits, the result has a null route and an error text instead of an exception. parseInteger is a
 * separate helper that reads parameter text strictly as a number.
 */
#include "app/routing/route_matcher.h"

#include <QUrl>

namespace kestrine {

namespace {

QString decodeComponent(QString text, bool plusIsSpace)
{
    // Plus signs are replaced before percent-decoding so that an escaped plus survives: "a+b%2Bc"
    // becomes "a b+c". Path segments pass false and keep their plus signs.
    if (plusIsSpace) {
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
    }
    return QUrl::fromPercentEncoding(text.toUtf8());
}

QStringList segmentsOf(const QString& path)
{
    // Empty parts are dropped, so "/a//b" and "/a/b" give the same segments and "/" gives none.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

ParsedLocation parseLocation(const QString& location)
{
    QString text = location.trimmed();
    // The fragment is cut first, so a question mark after the hash does not start a query.
    if (const qsizetype hash = text.indexOf(QLatin1Char('#')); hash >= 0) {
        text.truncate(hash);
    }
    QString path = text;
    QString query;
    if (const qsizetype mark = text.indexOf(QLatin1Char('?')); mark >= 0) {
        path = text.left(mark);
        query = text.mid(mark + 1);
    }
    if (!path.startsWith(QLatin1Char('/'))) {
        path.prepend(QLatin1Char('/'));
    }
    // The size check keeps the root path "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }

    ParsedLocation parsed;
    parsed.path = path;
    // Rebuilt from the normalised path and the still encoded query: "books/?x=1" becomes
    // "/books?x=1", and "/books?" becomes "/books".
    parsed.uri = query.isEmpty() ? path : path + QLatin1Char('?') + query;
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first equals sign splits, so "a=b=c" gives "a" the value "b=c". A pair without
        // one becomes a key with an empty value.
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString key = decodeComponent(equals < 0 ? pair : pair.left(equals), true);
        const QString value = equals < 0 ? QString() : decodeComponent(pair.mid(equals + 1), true);
        parsed.query.insert(key, value); // a repeated key keeps its last value
    }
    return parsed;
}

std::optional<QMap<QString, QString>> matchPattern(const QString& pattern, const QString& path)
{
    const QStringList expected = segmentsOf(pattern);
    const QStringList actual = segmentsOf(path);
    // A pattern must cover the whole path: "/books/:id" does not match "/books/7/read".
    if (expected.size() != actual.size()) {
        return std::nullopt;
    }
    QMap<QString, QString> parameters;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        if (expected[i].startsWith(QLatin1Char(':'))) {
            // Decoding happens after the split, so an escaped slash stays inside its segment:
            // "a%2Fb" is one value, "a/b". Literal segments are compared undecoded and
            // case-sensitively.
            parameters.insert(expected[i].mid(1), decodeComponent(actual[i], false));
        } else if (expected[i] != actual[i]) {
            return std::nullopt;
        }
    }
    return parameters;
}

RouteMatch matchLocation(const RouteTable& table, const QString& location)
{
    const ParsedLocation parsed = parseLocation(location);
    RouteMatch match;
    match.state.uri = parsed.uri;
    match.state.matchedLocation = parsed.path;
    match.state.queryParameters = parsed.query;

    auto tryRoute = [&](const RouteEntry& route, int branch) {
        std::optional<QMap<QString, QString>> parameters = matchPattern(route.path, parsed.path);
        if (!parameters) {
            return false;
        }
        // Written only after a match, so failed tries leave the result untouched. The pointer
        // leads into the table, which must outlive the match.
        match.route = &route;
        match.branch = branch;
        match.state.path = route.path;
        match.state.name = route.name;
        match.state.pathParameters = std::move(*parameters);
        return true;
    };
    // Order decides between overlapping patterns: if "/books/:id" stands before "/books/new", it
    // takes "/books/new" with id "new".
    for (const RouteEntry& route : table.routes) {
        if (tryRoute(route, -1)) {
            return match;
        }
    }
    for (size_t b = 0; b < table.shell.branches.size(); ++b) {
        for (const RouteEntry& route : table.shell.branches[b].routes) {
            if (tryRoute(route, int(b))) {
                return match;
            }
        }
    }
    match.state.error = QStringLiteral("no routes for location: %1").arg(parsed.uri);
    return match;
}

std::optional<qint64> parseInteger(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    qsizetype start = 0;
    if (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-')) {
        start = 1;
    }
    // A sign alone has no digits to read.
    if (start == trimmed.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < trimmed.size(); ++i) {
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // The text is known to be decimal digits with an optional sign, so only overflow fails here:
    // "9223372036854775808" is one above the largest qint64 and gives nullopt.
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

} // namespace kestrine
