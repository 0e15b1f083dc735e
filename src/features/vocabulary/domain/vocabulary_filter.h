#pragma once

#include "core/identity/learner.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace kestrine {

// What copyWith changes. A text filter given here replaces the old one; its clear flag removes it
// whatever is given. Absent arguments keep the old values.
struct VocabularyFilterChanges {
    std::optional<QString> searchWord {};
    std::optional<QString> category {};
    std::optional<QString> frequency {};
    std::optional<QString> status {};
    std::optional<bool> reviewFirst {};
    bool clearSearch = false;
    bool clearCategory = false;
    bool clearFrequency = false;
    bool clearStatus = false;
};

// The filter of the vocabulary book. The default filter filters nothing and keeps the book's order.
struct VocabularyFilter {
    std::optional<QString> searchWord {};
    std::optional<QString> category {};
    std::optional<QString> frequency {};
    std::optional<QString> status {};
    bool reviewFirst = false;

    VocabularyFilter copyWith(const VocabularyFilterChanges& changes) const;

    bool operator==(const VocabularyFilter&) const = default;
};

size_t qHash(const VocabularyFilter& filter, size_t seed = 0);

// The counts of the book by learning status; mastered words count only in the total.
struct VocabularyStats {
    qint64 total = 0;
    qint64 newCount = 0;
    qint64 reviewCount = 0;
    qint64 errorCount = 0;

    bool operator==(const VocabularyStats&) const = default;
};

// Whose words the book shows. Scoped: the rows of `ownerId` only; otherwise every row, whatever its
// owner. Writes are held to the same scope, so they never change a row the book does not show.
struct VocabularyScope {
    bool ownerScoped = false;
    qint64 ownerId = Learner::local().ownerId();

    bool operator==(const VocabularyScope&) const = default;
};

} // namespace kestrine
