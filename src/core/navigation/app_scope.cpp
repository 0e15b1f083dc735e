/*
 * The nearest ancestor with a scope as direct child supplies the context, the widget itself
 * included, so an inner scope hides an outer one.
 */
#include "core/navigation/app_scope.h"

#include <QWidget>

namespace kestrine {

AppScope::AppScope(const PageContext& context, QWidget* owner)
    : QObject(owner)
    , _context(context)
{
    setObjectName(QStringLiteral("appScope"));
}

PageContext PageContext::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* scope = w->findChild<AppScope*>(QString(), Qt::FindDirectChildrenOnly)) {
            return scope->context();
        }
    }
    return {};
}

} // namespace kestrine
