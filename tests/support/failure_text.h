#pragma once

#include <QRegularExpression>
#include <QString>

namespace kestrine::test {

// The text of a failure that is not the service's: its sentence alone, with no type name in front
// ("FormatException: …", "UnknownFailure: …") and not empty.
inline bool isPlainFailureText(const QString& text)
{
    static const QRegularExpression typeName(QStringLiteral(R"(^[A-Za-z]+(Exception|Error|Failure): )"));
    return !text.trimmed().isEmpty() && !typeName.match(text).hasMatch();
}

} // namespace kestrine::test
