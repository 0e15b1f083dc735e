#pragma once

#include <QString>

namespace kestrine {

// One live learning document of the current owner, as the reader, study and capture screens see it.
struct LearningDocument {
    QString id;
    QString notebookId;
    QString title;
    // The reading text; every stored offset points into it (UTF-16 code units).
    QString content;
    // The row's local_version; offsets stored beside a version are trusted only while it matches.
    qint64 contentVersion = 1;

    bool operator==(const LearningDocument&) const = default;
};

} // namespace kestrine
