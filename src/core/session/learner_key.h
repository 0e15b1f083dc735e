#pragma once

#include "core/session/account_guard.h"

#include <QHashFunctions>

#include <utility>

namespace kestrine {

// The learner a screen was told of by its `LearnerWatcher`, and the one key to that learner's data:
// the providers of one learner's data (their materials, bookshelf, study and vocabulary lists, day
// log, ...) are families keyed by it, each member built on the key's guard, which holds only while
// that learner holds the session. Only a watcher makes one, so a screen names a learner's data by
// the key it was handed and never by the learner of the moment; there is no provider of that data
// without a key.
//
// Two keys are equal when they stand for one stay of the learner in the session: a learner who signs
// out and in again is told as a new key, and their data is read afresh for it.
class LearnerKey final {
public:
    const Learner& learner() const { return _guard.learner(); }
    // Holds while the learner holds the session (and never again once they have left it).
    const AccountGuard& guard() const { return _guard; }

    bool operator==(const LearnerKey& other) const { return _guard.isCopyOf(other._guard); }
    // Whether the learner's stay the key stands for has ended (`AccountGuard::stayEnded`): the
    // members of the families keyed by it are let go once nothing uses them, their watched queries
    // with them, and a member made for it afterwards goes the same way.
    bool hasEnded() const { return _guard.stayEnded(); }

private:
    friend class LearnerWatcher;
    // Tests take the key of whoever holds their session through it (tests/support).
    friend struct LearnerKeyInTests;

    explicit LearnerKey(AccountGuard guard)
        : _guard(std::move(guard))
    {
    }

    AccountGuard _guard;
};

inline size_t qHash(const LearnerKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.learner().ownerId(), int(key.learner().kind()));
}

// One learner's member of a family keyed by something more as well: a document of theirs, a filter
// of their list.
template <class T> struct LearnersOwn {
    LearnerKey learner;
    T item;

    bool operator==(const LearnersOwn&) const = default;
    bool hasEnded() const { return learner.hasEnded(); }
};

template <class T> size_t qHash(const LearnersOwn<T>& key, size_t seed = 0)
{
    // The item as a family argument hashes it (an optional one too).
    return qHashMulti(seed, key.learner, detail::providerArgHash(key.item));
}

} // namespace kestrine
