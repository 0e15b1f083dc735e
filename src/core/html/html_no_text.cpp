#include "core/html/html_no_text.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kestrine::html_no_text {

namespace {

constexpr size_t npos = std::string_view::npos;

// How many bytes of the character at `at` are one that is no text (a control other than white
// space, or a noncharacter: U+0001 to U+0008, U+000B, U+000E to U+001F, U+007F to U+009F, U+FDD0 to
// U+FDEF, U+xFFFE and U+xFFFF of every plane); 0 for any other. The page is valid
// UTF-8 (it was decoded so), which the lengths rely on.
size_t noTextAt(std::string_view page, size_t at)
{
    const auto byte = [&](size_t k) { return k < page.size() ? static_cast<unsigned char>(page[k]) : 0u; };
    const unsigned c = byte(at);
    if (c < 0x20) {
        return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0 ? 0 : 1;
    }
    if (c == 0x7F) {
        return 1;
    }
    if (c == 0xC2) {
        return byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F ? 2 : 0;
    }
    if (c == 0xEF) {
        const unsigned c1 = byte(at + 1);
        const unsigned c2 = byte(at + 2);
        return (c1 == 0xB7 && c2 >= 0x90 && c2 <= 0xAF) || (c1 == 0xBF && c2 >= 0xBE) ? 3 : 0;
    }
    if (c >= 0xF0) {
        return (byte(at + 1) & 0x0F) == 0x0F && byte(at + 2) == 0xBF && byte(at + 3) >= 0xBE ? 4 : 0;
    }
    return 0;
}

// Where the first byte at or after `from` stands that may start such a character (npos: none).
size_t noTextMayStart(std::string_view page, size_t from)
{
    size_t at = from;
#ifdef __SSE2__
    // Thirty-two bytes at a time (two by sixteen, asked at once whether either holds one): a
    // control byte other than tab, line feed and carriage return, DEL, and the lead bytes 0xC2 and
    // 0xEF to 0xF4 (0xEF and every byte above it asked as one range).
    const auto mayStart = [](__m128i c) {
        const __m128i below = _mm_set1_epi8(0x1F);
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(c, below), c);
        hit = _mm_andnot_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))),
                _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'))),
            hit);
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F)));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(char(0xC2))));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(char(0xEF))), c));
        return unsigned(_mm_movemask_epi8(hit));
    };
    // Most of a page is printable ASCII (0x20 to 0x7E) and line feeds, which a block of them is
    // passed at a glance for: moved by 0x60, those bytes are the signed ones below -33.
    const auto plain = [](__m128i c) {
        const __m128i printable = _mm_cmpgt_epi8(_mm_set1_epi8(-33), _mm_add_epi8(c, _mm_set1_epi8(0x60)));
        return _mm_or_si128(printable, _mm_cmpeq_epi8(c, _mm_set1_epi8('\n')));
    };
    for (; at + 32 <= page.size(); at += 32) {
        const auto* chunk = reinterpret_cast<const __m128i*>(page.data() + at);
        const __m128i low = _mm_loadu_si128(chunk);
        const __m128i high = _mm_loadu_si128(chunk + 1);
        if (_mm_movemask_epi8(_mm_and_si128(plain(low), plain(high))) == 0xFFFF) {
            continue;
        }
        const unsigned mask = mayStart(low) | (mayStart(high) << 16);
        if (mask != 0) {
            return at + size_t(__builtin_ctz(mask));
        }
    }
#endif
    for (; at < page.size(); ++at) {
        const auto c = static_cast<unsigned char>(page[at]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c == 0xC2 || c >= 0xEF) {
            return at;
        }
    }
    return npos;
}

} // namespace

std::optional<std::string> replaced(std::string_view page)
{
    std::optional<std::string> out;
    size_t from = 0;
    for (size_t at = noTextMayStart(page, 0); at != npos; at = noTextMayStart(page, at)) {
        const size_t length = noTextAt(page, at);
        if (length == 0) {
            ++at;
            continue;
        }
        if (!out) {
            out.emplace();
            out->reserve(page.size() + page.size() / 8);
        }
        out->append(page.substr(from, at - from));
        // A C1 control (U+0080 to U+009F, two bytes from 0xC2) shows as nothing.
        if (static_cast<unsigned char>(page[at]) != 0xC2) {
            out->append("\xEF\xBF\xBD");
        }
        at += length;
        from = at;
    }
    if (out) {
        out->append(page.substr(from));
    }
    return out;
}

} // namespace kestrine::html_no_text
