#include "core/identity/session_learner.h"
#include "core/network/network_providers.h"
#include "features/auth/auth_providers.h"

namespace kestrine {

namespace {

// The session controller and the account repository stand above the layers that ask about the
// session: the account guard and the token of every request ask who holds it, screens that follow
// the learner whether its start-up restore has ended, and the token interceptor the device's
// anonymous id. Their providers are built from the answers wired here, once, when the library
// loads: before any container is made, so every container (the program's, and each test's) sees
// the same.
bool wireSession()
{
    publishSessionWith(controllerSessionPublisher());
    answerAnonymousIdWith([](Ref& ref) -> std::shared_ptr<AnonymousIdSource> {
        return std::dynamic_pointer_cast<AnonymousIdSource>(ref.watch(authRepositoryProvider));
    });
    return true;
}

[[maybe_unused]] const bool sessionWired = wireSession();

} // namespace

} // namespace kestrine
