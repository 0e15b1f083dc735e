#pragma once

#include "app/routing/route_state.h"
#include "app/routing/route_table.h"

#include <optional>

namespace kestrine {

// A location taken apart: its path (without a trailing slash) and its decoded query parameters.
struct ParsedLocation {
    QString uri;
    QString path;
    QMap<QString, QString> query;
};

ParsedLocation parseLocation(const QString& location);

// The path parameters of `path` under `pattern`, or none when it does not match. Parameter values
// are percent-decoded.
std::optional<QMap<QString, QString>> matchPattern(const QString& pattern, const QString& path);

// The route a location leads to: a full-screen route (branch -1) or a route of a shell branch.
struct RouteMatch {
    const RouteEntry* route = nullptr;
    int branch = -1;
    RouteState state;

    bool found() const { return route != nullptr; }
    bool inShell() const { return branch >= 0; }
};

// The first route of `table` that matches `location`, full-screen routes before the shell's.
RouteMatch matchLocation(const RouteTable& table, const QString& location);

// `text` read as a whole integer (optional sign, decimal digits, surrounding blanks allowed), or
// none.
std::optional<qint64> parseInteger(const QString& text);

} // namespace kestrine
