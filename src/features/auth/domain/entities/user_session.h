#pragma once

#include "core/identity/learner.h"
#include "features/auth/domain/entities/session_key.h"

#include <QString>

#include <optional>

namespace kestrine {

// One user of the application: a signed-in user of the service, or the built-in local learner.
struct UserSession {
    // The service's user id (-1: the local learner). Read where the session is made and where it is
    // published (SessionKey); the rest of the code asks the account guard whose work it is.
    qint64 id(const SessionKey&) const { return _id; }
    void setId(qint64 id) { _id = id; }

    QString username;
    std::optional<QString> nickname;
    std::optional<QString> email;
    std::optional<QString> avatar;
    int englishLevel = 0;
    QString planLevel = QStringLiteral("FREE");
    bool onboardingComplete = false;
    bool isLocal = false;
    QString llmProvider = QStringLiteral("deepseek");
    std::optional<QString> llmEndpoint;
    std::optional<QString> llmApiKey; // a secret: never logged, never stored in plain files
    std::optional<QString> llmModel;
    double llmTemperature = 0.7;
    int llmMaxTokens = 8192;

    // The learner who owns everything made without an account.
    static const UserSession& localLearner();

    UserSession copyWith(bool newOnboardingComplete) const
    {
        UserSession copy = *this;
        copy.onboardingComplete = newOnboardingComplete;
        return copy;
    }
    // The name screens show: the nickname when there is one, else the account name.
    QString displayName() const { return nickname.value_or(username); }

    bool operator==(const UserSession&) const = default;

private:
    qint64 _id = 0;
};

inline const UserSession& UserSession::localLearner()
{
    static const UserSession learner = [] {
        UserSession s;
        s.setId(Learner::local().ownerId());
        s.username = QStringLiteral("本地学习者");
        s.nickname = QStringLiteral("本地学习者");
        s.englishLevel = 3;
        s.planLevel = QStringLiteral("FREE");
        s.onboardingComplete = true;
        s.isLocal = true;
        return s;
    }();
    return learner;
}

} // namespace kestrine
