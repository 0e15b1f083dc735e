#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrine::runner {

// Arguments are cut to this many UTF-16 code units before they are converted.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// UTF-8 of a zero-terminated UTF-16 text, cut to its first kMaxArgumentUnits units. None, an empty
// text, or one holding an unpaired surrogate (also one left by the cut) gives "".
std::string wideToUtf8(const char16_t* text);

// The program's arguments as the system split them, the program path first; gives the others in
// order, each as UTF-8. An argument that converts to "" keeps its place.
std::vector<std::string> collectEntryArguments(const std::vector<std::u16string>& commandLine);

// One argument of the process as UTF-16. Arguments arrive as bytes; a byte that is not part of valid
// UTF-8 becomes the lone surrogate U+DC80..U+DCFF, so that conversion rejects the argument as a whole
// rather than guessing at it.
std::u16string decodeProcessArgument(std::string_view bytes);

} // namespace kestrine::runner
