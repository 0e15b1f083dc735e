#include "features/books/presentation/unfinished_books_notice.h"

#include "core/errors/error_text.h"
#include "core/providers/provider_container.h"
#include "features/books/books_providers.h"
#include "shared/widgets/overlay_host.h"

#include <QLoggingCategory>
#include <QPointer>

namespace kestrine {

namespace {
Q_LOGGING_CATEGORY(lcUnfinishedBooks, "kestrine.books.unfinished", QtWarningMsg)
}

QCoro::Task<> repairUnfinishedBooksAtStart(PageContext context, QDateTime runStarted)
{
    const QPointer<OverlayHost> overlays = context.overlays;
    const QPointer<ProviderContainer> container = context.container;
    BookImport::UnfinishedBooks repaired;
    try {
        const std::shared_ptr<MaterialLocalService> service
            = materialLocalServiceFor(*container, AccountGuard::ofLearner(*container));
        BookImport import = service->bookImport();
        auto repairing = import.repair(runStarted);
        repaired = co_await std::move(repairing);
    } catch (...) {
        qCWarning(lcUnfinishedBooks).noquote()
            << "unfinished books not repaired:" << errorText(std::current_exception());
        co_return;
    }
    if (repaired.isEmpty()) {
        co_return;
    }
    if (container) {
        container->invalidateFamily(localMaterialsProvider.id());
    }
    if (overlays) {
        overlays->showSnackBar(repaired.sentence());
    }
}

} // namespace kestrine
