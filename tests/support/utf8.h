#pragma once

#include <QString>

// A text written in a test's source (UTF-8, Chinese included) as a QString.
inline QString s(const char* text)
{
    return QString::fromUtf8(text);
}
