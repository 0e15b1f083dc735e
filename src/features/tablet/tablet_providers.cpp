#include "features/tablet/tablet_providers.h"

#include "core/persistence/persistence_providers.h"
#include "core/persistence/owner_id.h"
#include "features/auth/auth_providers.h"
#include "features/tablet/presentation/tablet_placeholder_page.h"

namespace kestrine {

namespace {

QString tabletOptionalText(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("none"));
}

} // namespace

std::shared_ptr<TabletRepository> buildTabletRepository(Ref& ref)
{
    auto database = ref.watch(appDatabaseProvider);
    const qint64 owner = learningOwnerId(ref.watch(sessionControllerProvider));
    return std::make_shared<TabletRepository>(std::move(database), owner);
}

PageViewBuilder inkEditorPage(QString documentId, QString quote, qint64 startOffset)
{
    return [documentId, quote, startOffset](const PageContext& context) -> QWidget* {
        return new TabletPlaceholderPage(QStringLiteral("InkEditor"), context,
            { { QStringLiteral("documentId"), documentId }, { QStringLiteral("quote"), quote },
                { QStringLiteral("startOffset"), QString::number(startOffset) } });
    };
}

PageViewBuilder inkNotesPage(QString documentId)
{
    return [documentId](const PageContext& context) -> QWidget* {
        return new TabletPlaceholderPage(
            QStringLiteral("InkNotesPage"), context, { { QStringLiteral("documentId"), documentId } });
    };
}

PageViewBuilder sourceViewPage(QString documentId, std::optional<QString> quote, std::optional<qint64> offset)
{
    return [documentId, quote, offset](const PageContext& context) -> QWidget* {
        return new TabletPlaceholderPage(QStringLiteral("SourceViewPage"), context,
            { { QStringLiteral("documentId"), documentId }, { QStringLiteral("quote"), tabletOptionalText(quote) },
                { QStringLiteral("offset"), offset ? QString::number(*offset) : QStringLiteral("none") } });
    };
}

} // namespace kestrine
