#pragma once

#include <QString>

#include <array>

namespace kestrine {

// The kinds of annotation, stored by name in this order.
enum class AnnotationType { understanding, question, important, grammar, inspiration };

inline constexpr std::array<AnnotationType, 5> kAnnotationTypes { AnnotationType::understanding,
    AnnotationType::question, AnnotationType::important, AnnotationType::grammar, AnnotationType::inspiration };

// The stored name ("understanding", ...).
QString annotationTypeName(AnnotationType type);
// The stored name read back; any other word (rows other writers made) reads as `understanding`.
AnnotationType annotationTypeFromName(const QString& name);
// The label the reader shows ("理解", "疑问", "重点", "语法", "启发").
QString annotationTypeLabel(AnnotationType type);
// "AnnotationType.<name>".
QString annotationTypeText(AnnotationType type);

} // namespace kestrine
