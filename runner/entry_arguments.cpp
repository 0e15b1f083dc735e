/*
 * Converts the process's arguments in two stages: decodeProcessArgument turns raw bytes into
 * UTF-16, and collectEntryArguments sends each result through wideToUtf8. The stages share one
 * convention: the first marks an invalid byte with a lone low surrogate, and the second refuses
 * unpaired surrogates. A malformed argument within the length limit therefore ends as an empty
 * string, not as altered text.
 */
#include "entry_arguments.h"

namespace kestrine::runner {

namespace {

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += char(codePoint);
    } else if (codePoint < 0x800) {
        out += char(0xC0 | (codePoint >> 6));
        out += char(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += char(0xE0 | (codePoint >> 12));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    } else {
        out += char(0xF0 | (codePoint >> 18));
        out += char(0x80 | ((codePoint >> 12) & 0x3F));
        out += char(0x80 | ((codePoint >> 6) & 0x3F));
        out += char(0x80 | (codePoint & 0x3F));
    }
}

void appendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out += char16_t(codePoint);
    } else {
        // For U+1F600 the remainder is 0xF600: its upper bits, 0x3D, give 0xD83D and its lower
        // ten, 0x200, give 0xDE00.
        codePoint -= 0x10000;
        out += char16_t(0xD800 + (codePoint >> 10));
        out += char16_t(0xDC00 + (codePoint & 0x3FF));
    }
}

// The length of the valid UTF-8 sequence starting at `at`, or 0 when it is not one.
std::size_t validSequence(std::string_view bytes, std::size_t at, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and leads above 0xF4 would pass
    // U+10FFFF, so they fall through to 0 along with stray continuation bytes.
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads `length` bytes without checking the end again.
    if (at + length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // `minimum` rejects overlong forms: E0 80 80 decodes to 0, below 0x800. On a 0 result
    // `codePoint` may hold a partial value and must not be used.
    return codePoint < minimum || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

} // namespace

std::string wideToUtf8(const char16_t* text)
{
    if (!text) {
        return {};
    }
    std::size_t length = 0;
    while (length < kMaxArgumentUnits && text[length] != 0) {
        ++length;
    }
    std::string out;
    // Three bytes per unit is the upper bound, since a surrogate pair takes four bytes for its two
    // units.
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t unit = text[i];
        if (isHighSurrogate(unit)) {
            // The bound is `length`, not the terminator, so a pair split by the cut counts as
            // unpaired.
            if (i + 1 >= length || !isLowSurrogate(text[i + 1])) {
                return {};
            }
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (isLowSurrogate(unit)) {
            return {};
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::vector<std::string> collectEntryArguments(const std::vector<std::u16string>& commandLine)
{
    std::vector<std::string> arguments;
    for (std::size_t i = 1; i < commandLine.size(); ++i) {
        arguments.push_back(wideToUtf8(commandLine[i].c_str()));
    }
    return arguments;
}

std::u16string decodeProcessArgument(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        if (const std::size_t length = validSequence(bytes, i, codePoint)) {
            appendUtf16(out, codePoint);
            i += length;
        } else {
            // Bytes below 0x80 are always valid, so the result starts at U+DC80. Only one byte is
            // skipped, and decoding resumes at the next: 0xFF followed by 'a' gives U+DCFF, then
            // 'a'.
            out += char16_t(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    return out;
}

} // namespace kestrine::runner
