#include "features/books/presentation/unfinished_books_notice.h"

#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/provider_container.h"
#include "features/books/data/local_materials_changes.h"
#include "features/books/data/material_local_service.h"
#include "features/books/data/unfinished_books_notices.h"
#include "shared/widgets/overlay_host.h"

#include <QLoggingCategory>
#include <QPointer>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcUnfinishedBooks, "kestrine.books.unfinished", QtWarningMsg)

// Files what a repair found, for each learner to be told when next looked for: the learner at the
// device hears of all of their books, every other learner only of what was removed.
QCoro::Task<> keepRepairNotices(
    std::shared_ptr<AppDatabase> database, BookImport::UnfinishedByOwner repaired, std::optional<qint64> atDevice)
{
    for (const auto& [owned, books] : repaired) {
        auto keeping = UnfinishedBooksNotices::keep(
            database, owned, owned == atDevice ? books : BookImport::UnfinishedBooks { {}, books.removed });
        co_await std::move(keeping);
    }
}

} // namespace

QCoro::Task<> repairUnfinishedBooksAtStart(PageContext context, QDateTime runStarted)
{
    if (!context.container || !context.overlays) {
        co_return;
    }
    // Told for the whole run: a learner who comes later hears of their books then.
    auto* notice = new UnfinishedBooksNotice(context, context.overlays);
    auto repairing = notice->repair(std::move(runStarted));
    co_await std::move(repairing);
}

UnfinishedBooksNotice::UnfinishedBooksNotice(PageContext context, QObject* parent)
    : QObject(parent)
    , _context(context)
    , _learner(*context.container, this, [this] { learnerChanged(); })
{
}

QCoro::Task<> UnfinishedBooksNotice::repair(QDateTime runStarted)
{
    const QPointer<UnfinishedBooksNotice> self = this;
    const QPointer<ProviderContainer> container = _context.container;
    const std::shared_ptr<AppDatabase> database = container->read(appDatabaseProvider);
    BookImport::UnfinishedByOwner repaired;
    try {
        BookImport import = MaterialLocalService::repairOfImports(*container);
        auto repairing = import.repair(std::move(runStarted));
        repaired = co_await std::move(repairing);
    } catch (...) {
        qCWarning(lcUnfinishedBooks).noquote()
            << "unfinished books not repaired:" << errorText(std::current_exception());
        co_return;
    }
    if (repaired.empty()) {
        co_return;
    }
    if (container) {
        container->notifier(localMaterialsChangesProvider).landed();
    }
    if (!self) {
        // The window that would tell closed meanwhile: each learner hears of what was removed the
        // next time the notices are looked for.
        try {
            auto keeping = keepRepairNotices(database, std::move(repaired), std::nullopt);
            co_await std::move(keeping);
        } catch (...) {
            qCWarning(lcUnfinishedBooks).noquote()
                << "unfinished books not kept:" << errorText(std::current_exception());
        }
        co_return;
    }
    _repaired = std::move(repaired);
    auto updating = update();
    co_await std::move(updating);
}

void UnfinishedBooksNotice::learnerChanged()
{
    update();
}

QCoro::Task<> UnfinishedBooksNotice::update()
{
    if (_updating) {
        _again = true;
        co_return;
    }
    const QPointer<UnfinishedBooksNotice> self = this;
    _updating = true;
    do {
        _again = false;
        auto passing = fileAndTell();
        co_await std::move(passing);
    } while (self && _again);
    if (self) {
        _updating = false;
    }
}

QCoro::Task<> UnfinishedBooksNotice::fileAndTell()
{
    const QPointer<UnfinishedBooksNotice> self = this;
    const QPointer<ProviderContainer> container = _context.container;
    const QPointer<OverlayHost> overlays = _context.overlays;
    // The learner its watcher told it of, never the learner of the moment: their notices are taken
    // from their owner's store and shown only while they hold the session.
    const AccountGuard learner = _learner.key().guard();
    // Nobody is known to use the application while the session loads: nobody is told yet.
    if (!container || learner.learner().kind() == Learner::Kind::loading) {
        co_return;
    }
    const qint64 owner = learner.materialsUserId();
    const std::shared_ptr<AppDatabase> database = container->read(appDatabaseProvider);
    try {
        if (_repaired) {
            BookImport::UnfinishedByOwner repaired = std::move(*_repaired);
            _repaired.reset();
            auto keeping = keepRepairNotices(database, std::move(repaired), owner);
            co_await std::move(keeping);
        }
        auto taking = UnfinishedBooksNotices::take(database, owner);
        const BookImport::UnfinishedBooks told = co_await std::move(taking);
        if (told.isEmpty()) {
            co_return;
        }
        if (!self || !overlays || !learner.holds()) {
            // Another learner came meanwhile: theirs is told when they come again.
            auto keeping = UnfinishedBooksNotices::keep(database, owner, told);
            co_await std::move(keeping);
            co_return;
        }
        overlays->showSnackBar(told.sentence());
    } catch (...) {
        qCWarning(lcUnfinishedBooks).noquote() << "unfinished books not told:" << errorText(std::current_exception());
    }
}

} // namespace kestrine
