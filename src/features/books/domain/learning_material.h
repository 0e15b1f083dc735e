#pragma once

#include <QString>

namespace kestrine {

// A learning material or book. The router reads only its name (the book reader's title); the
// reading screens add what else they need.
struct LearningMaterial {
    // "" when the service gave none.
    QString name;
};

} // namespace kestrine
