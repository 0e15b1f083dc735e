#pragma once

#include "core/identity/learner.h"
#include "core/storage/preferences.h"
#include "core/storage/secure_keys.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

// The service token and the id of the user it belongs to, kept across restarts: a signed-in
// user's token with the user's id, or the device's anonymous token with the user id -1.
class SessionStore {
public:
    // The user id stored with the device's anonymous token: the device's own owner, as the local
    // learner's work names it.
    static constexpr qint64 kDeviceUserId = Learner::local().ownerId();

    virtual ~SessionStore() = default;
    // The token, or none. An empty token is returned as it was stored; readers treat it as none.
    virtual QCoro::Task<std::optional<QString>> readToken() = 0;
    virtual QCoro::Task<std::optional<qint64>> readUserId() = 0;
    virtual QCoro::Task<> save(QString token, qint64 userId) = 0;
    virtual QCoro::Task<> clear() = 0;

    // Saves and clears begun so far.
    quint64 changes() const { return _counts->begun; }
    // Whether a save or a clear is under way.
    bool isChanging() const { return _counts->underWay > 0; }
    // Stores the device's anonymous token (user -1) unless a save or a clear has begun since
    // `changesBefore` was read, before the token was asked for: an anonymous token whose answer
    // comes after a sign-in or a sign-out must not replace what that stored. True when stored.
    QCoro::Task<bool> saveAnonymousToken(QString token, quint64 changesBefore);
    // The token stored for the user `userId`, with token and user id read as one: none when the
    // store holds another user's session or none, or when a save or a clear is under way or begins
    // meanwhile (the token read might then belong to the other user id).
    QCoro::Task<std::optional<QString>> readTokenOf(qint64 userId);
    // The device's token, read as readTokenOf reads a user's: the one stored with the user id -1.
    // None while a member's is stored, and none for a token stored without a user id (as an earlier
    // version left it, whose token may be a member's): the device then fetches its own.
    QCoro::Task<std::optional<QString>> readDeviceToken();

protected:
    struct ChangeCounts {
        quint64 begun = 0;
        int underWay = 0;
    };
    // Marks a save or a clear from its start, before it waits on anything, to its end.
    class Change final {
    public:
        explicit Change(std::shared_ptr<ChangeCounts> counts)
            : _counts(std::move(counts))
        {
            ++_counts->begun;
            ++_counts->underWay;
        }
        ~Change() { --_counts->underWay; }
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        std::shared_ptr<ChangeCounts> _counts;
    };
    // Every save and clear holds one of these while it runs.
    Change beginChange() { return Change(_counts); }

private:
    // The token, with token and user id read as one, when `belongs` says the stored user id (or
    // none) is the one asked for.
    QCoro::Task<std::optional<QString>> readTokenWhere(std::function<bool(std::optional<qint64>)> belongs);

    std::shared_ptr<ChangeCounts> _counts = std::make_shared<ChangeCounts>();
};

// The token lives in the secure credential store, the user id in the preferences. Failures of
// either store reach the caller.
class PrefsSessionStore final : public SessionStore {
public:
    PrefsSessionStore(std::shared_ptr<platform::SecureStorage> secureStorage, std::shared_ptr<Preferences> preferences);

    QCoro::Task<std::optional<QString>> readToken() override;
    QCoro::Task<std::optional<qint64>> readUserId() override;
    QCoro::Task<> save(QString token, qint64 userId) override;
    QCoro::Task<> clear() override;

private:
    // The token's entry is `Stores::sessionToken`.
    const SecureKeys& secure() const;

    SecureKeys _secure;
    std::shared_ptr<Preferences> _preferences;
};

} // namespace kestrine
