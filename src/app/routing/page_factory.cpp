/*
 * Turns a stack entry into a page by way of its direct builder, its route's page builder or its
 * route's view builder. An entry that already carries a routing error gets an error page at once.
 * Anything thrown while building is logged and replaced by an error page under the entry's key, so
 * the exception does not reach the stack view.
 */
#include "app/routing/page_factory.h"

#include "app/pages/route_error_page.h"
#include "core/errors/error_text.h"

#include <QLoggingCategory>
#include <QWidget>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcPages, "kestrine.router.pages", QtWarningMsg)

const QString kNotFoundTitle = QStringLiteral("Page Not Found");
const QString kBuildFailedTitle = QStringLiteral("Page Error");
} // namespace

RoutePage PageFactory::build(const RouterPage& entry) const
{
    if (entry.isError()) {
        return errorPage(entry, kNotFoundTitle, entry.state.error);
    }
    try {
        RoutePage page;
        if (entry.isDirect()) {
            page.key = entry.key;
            page.restorationId = entry.key;
            page.child = (*entry.direct)(_context);
        } else if (entry.route && entry.route->pageBuilder) {
            page = entry.route->pageBuilder(entry.state, _context);
        } else if (entry.route && entry.route->viewBuilder) {
            // Reached only when the route has no page builder, so a route with both uses the page
            // builder.
            page = adaptivePage(entry.state, entry.route->viewBuilder(entry.state, _context));
        }
        // Catches a builder that returned null and an entry with no builder at all; throwing sends
        // both down the same path as a builder's own exception.
        if (!page.child) {
            throw std::runtime_error("the route built no page");
        }
        // A key chosen by the page builder is kept; the entry's key only fills a gap.
        if (page.key.isEmpty()) {
            page.key = entry.key;
        }
        return page;
    } catch (...) {
        // current_exception covers thrown values of every type, but gives the exception only while
        // this handler runs.
        const QString message = errorText(std::current_exception());
        qCWarning(lcPages).noquote() << "cannot build the page of" << entry.state.uri << ":" << message;
        return errorPage(entry, kBuildFailedTitle, message);
    }
}

RoutePage PageFactory::errorPage(const RouterPage& entry, const QString& title, const QString& message) const
{
    RoutePage page = adaptivePage(entry.state, new RouteErrorPage(title, message, _context.navigator));
    page.key = entry.key;
    page.restorationId = entry.key;
    return page;
}

} // namespace kestrine
