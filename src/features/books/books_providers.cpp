/*
 * Builds the services and lists behind the book providers. What a builder watches decides when its
 * result is made again, while the account guard decides whose data is loaded. The bookshelf takes
 * either the local materials or the service's personal ones, depending on that guard.
 */
#include "features/books/books_providers.h"

#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "features/books/data/local_materials_changes.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/notes/notes_providers.h"

namespace kestrine {

std::shared_ptr<BookRemoteService> buildBookRemoteService(Ref& ref)
{
    return std::make_shared<BookRemoteService>(ref.watch(learnerDioProvider));
}

std::shared_ptr<BookRemoteService> bookServiceFor(const AccountGuard& guard)
{
    // The client comes from the guard instead of a watched provider, which ties the service to
    // this one learner's work.
    return std::make_shared<BookRemoteService>(guard.client());
}

std::shared_ptr<MaterialLocalService> buildMaterialLocalService(Ref& ref, const LearnerKey& learner)
{
    return std::make_shared<MaterialLocalService>(ref.container(), learner.guard());
}

std::shared_ptr<MaterialLocalService> materialLocalServiceFor(ProviderContainer& container, const AccountGuard& learner)
{
    return std::make_shared<MaterialLocalService>(container, learner);
}

QCoro::Task<std::vector<LearningMaterial>> buildLocalMaterials(Ref& ref, const LearnerKey& learner)
{
    // Built again when a restore replaced the database, and when a material lands or changes.
    (void)ref.watch(appDatabaseProvider);
    (void)ref.watch(localMaterialsChangesProvider);
    // The service lives in this frame until the load ends.
    const MaterialLocalService service(ref.container(), learner.guard());
    auto loading = service.loadLocalMaterials();
    co_return co_await std::move(loading);
}

QCoro::Task<std::vector<LearningMaterial>> buildPublicMaterials(Ref& ref)
{
    // This shared pointer sits in the coroutine frame, so the service outlives the request even if
    // the provider drops its own.
    const std::shared_ptr<BookRemoteService> service = ref.watch(bookRemoteServiceProvider);
    auto listing = service->listPublicMaterials();
    co_return co_await std::move(listing);
}

QCoro::Task<std::vector<LearningMaterial>> buildBookshelf(Ref& ref, const LearnerKey& learner)
{
    const AccountGuard guard = learner.guard();
    // Returning from this branch keeps a local shelf from depending on `dioProvider`, which is
    // watched only below.
    if (!guard.usesService()) {
        (void)ref.watch(appDatabaseProvider);
        (void)ref.watch(localMaterialsChangesProvider);
        const MaterialLocalService service(ref.container(), guard);
        auto loading = service.loadLocalMaterials();
        co_return co_await std::move(loading);
    }
    (void)ref.watch(dioProvider);
    // The value watched above is discarded: it only triggers a rebuild, and the requests go
    // through the guard's client.
    const std::shared_ptr<BookRemoteService> service = bookServiceFor(guard);
    auto listing = service->listPersonalMaterials();
    co_return co_await std::move(listing);
}

QCoro::Task<BookCopies> buildBookCopies(Ref& ref, const LearnerKey& learner)
{
    (void)ref.watch(notesRefreshCounter);
    const AccountGuard guard = learner.guard();
    // The database is read, not watched, so the counter above is what brings a recount.
    auto reading = BookCopies::of(ref.read(appDatabaseProvider), guard);
    co_return co_await std::move(reading);
}

ImportMaterialDialogRunner buildImportMaterialDialogRunner(Ref&)
{
    return [](PageContext context, std::optional<LearningMaterial> material) -> QCoro::Task<std::optional<QString>> {
        // Without a `co_await` this lambda is a plain function that passes on the dialog's own
        // task.
        return ImportMaterialDialog::show(context, std::move(material));
    };
}

} // namespace kestrine
