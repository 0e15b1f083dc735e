#pragma once

#include <QWidget>

namespace kestrine {

class Navigator;

// What the router shows for a location it cannot show: one that matches no route, one that keeps
// redirecting, or one whose page could not be built. It offers the way back to the start.
class RouteErrorPage final : public QWidget {
    Q_OBJECT
public:
    RouteErrorPage(const QString& title, const QString& message, Navigator* navigator, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(RouteErrorPage)

    QString title() const { return _title; }
    QString message() const { return _message; }

private:
    QString _title;
    QString _message;
};

} // namespace kestrine
