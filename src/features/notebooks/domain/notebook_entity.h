/*
 * Holds one notebook as a plain value, compared member by member and edited by making a changed
 * copy, so that the notebook an edit starts from stays as it was.
 */
#pragma once

#include "core/identity/learner.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kestrine {

// One live notebook of the owner.
struct NotebookEntity {
    QString id;
    qint64 ownerId = Learner::local().ownerId();
    QString name;
    QString description;
    qint64 colorValue = 0;
    int englishLevel = 1;
    bool archived = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    // The four editable fields replaced; identity, owner, archived flag and times kept.
    NotebookEntity copyWith(std::optional<qint64> colorValue = {}, std::optional<QString> description = {},
        std::optional<int> englishLevel = {}, std::optional<QString> name = {}) const
    {
        NotebookEntity copy = *this;
        // An empty optional keeps the current value, so a description is cleared by passing an
        // empty string, not by leaving the argument out.
        if (colorValue) {
            copy.colorValue = *colorValue;
        }
        if (description) {
            copy.description = *description;
        }
        if (englishLevel) {
            copy.englishLevel = *englishLevel;
        }
        if (name) {
            copy.name = *name;
        }
        return copy;
    }

    bool operator==(const NotebookEntity&) const = default;
};

} // namespace kestrine
