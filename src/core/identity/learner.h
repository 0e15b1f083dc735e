#pragma once

#include <QString>

#include <array>
#include <optional>

namespace kestrine {

// Who uses the application, as one value: a session still loading, nobody (a session that loaded
// without a user), the local learner (no account: what it makes stays on this machine), or an
// account of the service. Stored owners follow from it by the conversions below, one per kind of
// column, and a stored user id column reads back into one; nothing else writes or reads the
// numbers that stand for "no account".
class Learner final {
public:
    enum class Kind { loading, nobody, local, account };

    static constexpr Learner loading() { return Learner(Kind::loading, 0); }
    static constexpr Learner nobody() { return Learner(Kind::nobody, 0); }
    static constexpr Learner local() { return Learner(Kind::local, 0); }
    static constexpr Learner ofAccount(qint64 id) { return Learner(Kind::account, id); }
    // The learner a text user id column of the notes library (a folder's, a note's) names: the
    // account for a number other than the local learner's, the local learner for its own number,
    // nobody for none or for text that is no number.
    static Learner namedBy(const std::optional<QString>& userId)
    {
        bool number = false;
        const qint64 id = userId ? userId->toLongLong(&number) : 0;
        if (!number) {
            return nobody();
        }
        return id == kLocalNumber ? local() : ofAccount(id);
    }
    // The learner an integer owner names (a stored row's, a stored session's user): the account for
    // an account's id, the local learner for the numbers that stand for no account.
    static constexpr Learner ofOwnerId(qint64 ownerId)
    {
        return ownerId == kLocalNumber || ownerId == kNoUserNumber ? local() : ofAccount(ownerId);
    }
    // The integer owners that stored rows of no account carry: the device's own (`ownerId` of
    // everyone but an account), and the owner of rows made while nobody used the application
    // (`materialsUserId`, and words kept by older versions).
    static constexpr std::array<qint64, 2> noAccountOwnerIds() { return { kLocalNumber, kNoUserNumber }; }

    constexpr Kind kind() const { return _kind; }
    // An account of the service is signed in; the local learner, nobody and a loading session are
    // not (the session snapshot's own rule).
    constexpr bool isSignedIn() const { return _kind == Kind::account; }
    // Works with the service: an account, or a session that loaded without a user, whose requests
    // carry the device's token. The notes library, its sync, the bookshelf and the vocabulary
    // book's scope count such a session as signed in; nothing else does.
    constexpr bool usesService() const { return _kind == Kind::account || _kind == Kind::nobody; }
    // The account, for an account only.
    constexpr std::optional<qint64> account() const
    {
        return _kind == Kind::account ? std::optional<qint64>(_account) : std::nullopt;
    }

    // The integer owner of learner rows (notebooks, documents, annotations, words, sentences, study
    // and ink rows) and of queued changes, and the account a request is sent for: the account's id;
    // -1 for the local learner, nobody and a loading session alike (the device's own).
    constexpr qint64 ownerId() const { return _kind == Kind::account ? _account : kLocalNumber; }
    // The text user id of the folders and notes it makes: the account's id in decimal, "-1" for the
    // local learner; none for nobody and a loading session.
    std::optional<QString> userIdColumn() const
    {
        if (_kind == Kind::account || _kind == Kind::local) {
            return QString::number(ownerId());
        }
        return std::nullopt;
    }
    // The owner of materials and of book records copied here: the account's id, -1 for the local
    // learner, 0 for nobody and a loading session.
    constexpr qint64 materialsUserId() const
    {
        return _kind == Kind::account || _kind == Kind::local ? ownerId() : kNoUserNumber;
    }

    constexpr bool operator==(const Learner&) const = default;

private:
    // The numbers stored for the local learner, and for a session without a user where a column
    // tells it apart.
    static constexpr qint64 kLocalNumber = -1;
    static constexpr qint64 kNoUserNumber = 0;

    constexpr Learner(Kind kind, qint64 account)
        : _kind(kind)
        , _account(account)
    {
    }

    Kind _kind;
    qint64 _account;
};

} // namespace kestrine
