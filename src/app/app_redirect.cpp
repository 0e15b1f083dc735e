#include "app/app_redirect.h"

namespace kestrine {

namespace {

const QString kSplash = QStringLiteral("/splash");
const QString kLogin = QStringLiteral("/login");
const QString kRegister = QStringLiteral("/register");
const QString kOnboarding = QStringLiteral("/onboarding/level");
const QString kNotes = QStringLiteral("/notes");
const QString kProfile = QStringLiteral("/profile");
const QString kCommunityInside = QStringLiteral("/community/");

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
    if (path.startsWith(kCommunityInside)) {
        return kLogin;
    }
    return std::nullopt;
}

} // namespace kestrine
