#pragma once

#include <QMap>
#include <QString>

#include <any>

class QWidget;

namespace kestrine {

// What a page builder is told about the location it builds: the matched route, its parameters and
// the navigation's extra object.
struct RouteState {
    // The whole location, query included ("/documents/7/read?offset=3").
    QString uri;
    // The location's path ("/documents/7/read").
    QString matchedLocation;
    // The route's path pattern ("/documents/:documentId/read").
    QString path;
    // The route's name; empty for an unnamed route.
    QString name;
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    std::any extra;
    // Unique per page on screen; the same location gone to twice keeps its key.
    QString pageKey;
    // Why no route could be shown (no match, too many redirects); empty otherwise.
    QString error;

    bool hasError() const { return !error.isEmpty(); }
};

// A page of the router: the view and how the router knows it.
struct RoutePage {
    QString key;
    QString restorationId;
    // The route's name, or its path pattern when it has none.
    QString name;
    // The path parameters, then the query parameters over them.
    QMap<QString, QString> arguments;
    QWidget* child = nullptr;
};

} // namespace kestrine
