#pragma once

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace kestrine {

// Stands in for a page that is not built yet: shows the page's name and the arguments the router
// gave it.
class PlaceholderPage final : public QWidget {
    Q_OBJECT
public:
    using Arguments = std::vector<std::pair<QString, QString>>;

    PlaceholderPage(const QString& pageName, Arguments arguments = {}, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PlaceholderPage)

    const QString& pageName() const { return _pageName; }
    const Arguments& arguments() const { return _arguments; }
    // The value shown for argument `name`; empty when there is no such argument.
    QString argument(const QString& name) const;

    // How an absent optional argument is shown.
    static QString noneText() { return QStringLiteral("none"); }

private:
    QString _pageName;
    Arguments _arguments;
};

} // namespace kestrine
