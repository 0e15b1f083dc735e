/*
 * Translates annotation kinds to and from words: the stored name, the Chinese label and a prefixed
 * text form. The reverse lookup and the prefixed form both build on annotationTypeName, so
 * renaming a kind there changes them too, and rows saved under the old name then read as
 * understanding.
 */
#include "features/annotations/domain/annotation_type.h"

namespace kestrine {

QString annotationTypeName(AnnotationType type)
{
    switch (type) {
    case AnnotationType::understanding:
        return QStringLiteral("understanding");
    case AnnotationType::question:
        return QStringLiteral("question");
    case AnnotationType::important:
        return QStringLiteral("important");
    case AnnotationType::grammar:
        return QStringLiteral("grammar");
    case AnnotationType::inspiration:
        return QStringLiteral("inspiration");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("understanding");
}

AnnotationType annotationTypeFromName(const QString& name)
{
    // The match is exact and case-sensitive: "question" is found, "Question" is not. A kind left
    // out of kAnnotationTypes could not be read back.
    for (AnnotationType type : kAnnotationTypes) {
        if (annotationTypeName(type) == name) {
            return type;
        }
    }
    return AnnotationType::understanding;
}

QString annotationTypeLabel(AnnotationType type)
{
    switch (type) {
    case AnnotationType::understanding:
        return QStringLiteral("理解");
    case AnnotationType::question:
        return QStringLiteral("疑问");
    case AnnotationType::important:
        return QStringLiteral("重点");
    case AnnotationType::grammar:
        return QStringLiteral("语法");
    case AnnotationType::inspiration:
        return QStringLiteral("启发");
    }
    return QStringLiteral("理解");
}

QString annotationTypeText(AnnotationType type)
{
    return QStringLiteral("AnnotationType.") + annotationTypeName(type);
}

} // namespace kestrine
