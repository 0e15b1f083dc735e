#pragma once

#include "core/navigation/page_context.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

namespace kestrine {

// Stands in for an ink or capture page that is not built yet: a bar with a back button, the page's
// name and the arguments it was given.
class TabletPlaceholderPage final : public QWidget {
    Q_OBJECT
public:
    using Arguments = std::vector<std::pair<QString, QString>>;

    TabletPlaceholderPage(QString pageName, PageContext context, Arguments arguments, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TabletPlaceholderPage)

    const QString& pageName() const { return _pageName; }
    const Arguments& arguments() const { return _arguments; }

private:
    QString _pageName;
    Arguments _arguments;
};

} // namespace kestrine
