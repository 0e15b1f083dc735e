#pragma once

#include <QString>

#include <optional>

namespace kestrine {

// The account that a text user id column (of a folder or an article) names: a number other than the
// local learner's -1. Text that is no number names none.
inline std::optional<qint64> accountNamedBy(const std::optional<QString>& userId)
{
    bool number = false;
    const qint64 id = userId ? userId->toLongLong(&number) : 0;
    return number && id != -1 ? std::optional<qint64>(id) : std::nullopt;
}

// Whether the column names an account, and one other than `account`.
inline bool namesOtherAccount(const std::optional<QString>& userId, qint64 account)
{
    const std::optional<qint64> named = accountNamedBy(userId);
    return named && *named != account;
}

// The user id column that names `account`: none for no account or the local learner.
inline std::optional<QString> userIdNaming(std::optional<qint64> account)
{
    return account && *account != -1 ? std::optional<QString>(QString::number(*account)) : std::nullopt;
}

} // namespace kestrine
