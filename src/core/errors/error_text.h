#pragma once

#include <QString>

#include <exception>

namespace kestrine {

// The text form of any caught error: "<Type>: <message>" for failures, the sentence alone for
// argument and state errors, "Exception: <message>" for everything else.
QString errorText(std::exception_ptr error);

// What a screen shows after its prefix: an AppFailure's message alone, else the text form.
QString errorMessage(std::exception_ptr error);

// An AppFailure's message, else `fallback`: what a screen shows when anything but a failure of the
// service gets its own fixed sentence.
QString failureMessageOr(std::exception_ptr error, const QString& fallback);

} // namespace kestrine
