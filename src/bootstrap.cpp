#include "bootstrap.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace kestrine {

namespace {
QStringList g_arguments;
}

const QStringList& engineArguments()
{
    return g_arguments;
}

void bootstrap(const EngineContext& context)
{
    g_arguments = context.arguments;
    auto* layout = new QVBoxLayout(context.hostView);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Kestrine 澄笺"), context.hostView);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace kestrine
