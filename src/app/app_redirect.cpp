/*
 * Turns the session's state and a path into the page to show instead, testing for a missing value
 * first, then a missing user, then the kind of user.
 */
#include "app/app_redirect.h"

#include "core/navigation/locations.h"

namespace kestrine {

namespace {

const QString kSplash = locations::splash();
const QString kLogin = locations::login();
const QString kRegister = locations::registration();
const QString kOnboarding = locations::onboardingLevel();
const QString kNotes = locations::notes();
const QString kProfile = locations::profile();
const QString kCommunityInside = QStringLiteral("/community/");

// No redirect when the path is already the target: the router asks again for each target, and an
// answer equal to the path would count as a loop.
std::optional<QString> unless(const QString& path, const QString& target)
{
    if (path == target) {
        return std::nullopt;
    }
    return target;
}

} // namespace

std::optional<QString> sessionRedirect(const AsyncValue<SessionSnapshot>& session, const QString& path)
{
    if (!session.hasValue()) {
        return unless(path, kSplash);
    }
    const SessionSnapshot& snapshot = session.value();
    if (!snapshot.user) {
        return unless(path, kLogin);
    }
    const UserSession& user = *snapshot.user;
    if (!user.isLocal && !user.onboardingComplete) {
        return unless(path, kOnboarding);
    }
    if (!user.isLocal) {
        if (path == kLogin || path == kRegister) {
            return kProfile;
        }
        if (path == kSplash || path == kOnboarding) {
            return kNotes;
        }
        return std::nullopt;
    }
    if (path == kSplash || path == kOnboarding) {
        return kNotes;
    }
    // The trailing slash leaves "/community" itself open, while "/community/publish" goes to
    // login.
    if (path.startsWith(kCommunityInside)) {
        return kLogin;
    }
    return std::nullopt;
}

} // namespace kestrine
