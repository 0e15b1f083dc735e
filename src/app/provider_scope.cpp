/*
 * Holds a provider container for the widgets placed inside it and lays them out without margins.
 */
#include "app/provider_scope.h"

#include <QVBoxLayout>

namespace kestrine {

ProviderScope::ProviderScope(std::vector<ProviderOverride> overrides, QWidget* parent)
    : QWidget(parent)
    , _container(std::make_unique<ProviderContainer>(std::move(overrides)))
{
    setObjectName(QStringLiteral("providerScope"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

ProviderScope::~ProviderScope()
{
    // Members are destroyed before the QWidget base deletes its children, so the container would
    // go first without this step.
    const QList<QWidget*> views = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(views);
}

} // namespace kestrine
