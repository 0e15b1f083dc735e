#include "core/text/web_chinese_encodings.h"

#include "core/text/web_code_tables.h"

#include <vector>

namespace kestrine::text {

namespace {

// Each index is built from the system's table once (web_code_tables), the codes where they part set
// as the standard has them.

struct ChineseCode {
    quint16 code;
    char32_t point;
};

// Big5 codes the standard maps that the system's Hong Kong table leaves unmapped (ideographs of
// HKSCS's later editions, the control pictures at A3C0, ETEN's radicals and 〃 仝 at C6CF to C6DF) or
// gives a private-use character (CJK strokes at 8840, ideographs Unicode has encoded since). The four
// codes that are a letter and its accent are the decoder's own.
constexpr ChineseCode kBig5Standard[] = { { 0x87A4, 0x9F97 }, { 0x87AC, 0x9F96 }, { 0x8840, 0x31C0 },
    { 0x8841, 0x31C1 }, { 0x8842, 0x31C2 }, { 0x8843, 0x31C3 }, { 0x8844, 0x31C4 }, { 0x8846, 0x31C5 },
    { 0x8849, 0x31C6 }, { 0x884A, 0x31C7 }, { 0x884D, 0x31C8 }, { 0x884F, 0x31C9 }, { 0x8850, 0x31CA },
    { 0x8851, 0x31CB }, { 0x8852, 0x31CC }, { 0x8854, 0x31CD }, { 0x8855, 0x31CE }, { 0x88A9, 0x23DA },
    { 0x88AA, 0x23DB }, { 0x8C43, 0x9FA6 }, { 0x8C6D, 0x9FA7 }, { 0x8C74, 0x9FA8 }, { 0x8CB7, 0x9FA9 },
    { 0x8CB9, 0x9FAA }, { 0x8CBB, 0x9FAB }, { 0x8CC0, 0x9FAC }, { 0x8CD7, 0x9FAD }, { 0x8CD8, 0x9FAE },
    { 0x8CDA, 0x9FAF }, { 0x8CED, 0x9FB2 }, { 0x8D48, 0x9FB3 }, { 0x8E69, 0x7BB8 }, { 0x8E6F, 0x7C06 },
    { 0x8E7E, 0x7CCE }, { 0x8EAB, 0x7DD2 }, { 0x8EB4, 0x7E1D }, { 0x8ECD, 0x8005 }, { 0x8ED0, 0x8028 },
    { 0x8F57, 0x83C1 }, { 0x8F69, 0x84A8 }, { 0x8F6E, 0x840F }, { 0x8FCB, 0x89A6 }, { 0x8FCC, 0x89A9 },
    { 0x8FFE, 0x8D77 }, { 0x906D, 0x90FD }, { 0x907A, 0x92B9 }, { 0x90DC, 0x975C }, { 0x90F1, 0x97FF },
    { 0x91BF, 0x9F16 }, { 0x9244, 0x8503 }, { 0x92AF, 0x5159 }, { 0x92B0, 0x515B }, { 0x92B1, 0x515D },
    { 0x92B2, 0x515E }, { 0x92C8, 0x936E }, { 0x92D1, 0x7479 }, { 0x9447, 0x6D67 }, { 0x94CA, 0x799B },
    { 0x95D9, 0x9097 }, { 0x9644, 0x975D }, { 0x96ED, 0x701E }, { 0x96FC, 0x5B28 }, { 0x9B76, 0x7201 },
    { 0x9B78, 0x77D7 }, { 0x9B7B, 0x7E87 }, { 0x9BC6, 0x99D6 }, { 0x9BDE, 0x91D4 }, { 0x9BEC, 0x60DE },
    { 0x9BF6, 0x6FB6 }, { 0x9C42, 0x8F36 }, { 0x9C53, 0x4FBB }, { 0x9C62, 0x71DF }, { 0x9C68, 0x9104 },
    { 0x9C6B, 0x9DF0 }, { 0x9C77, 0x83CF }, { 0x9CBC, 0x5C10 }, { 0x9CBD, 0x79E3 }, { 0x9CD0, 0x5A67 },
    { 0x9D57, 0x8F0B }, { 0x9D5A, 0x7B51 }, { 0x9DC4, 0x62D0 }, { 0x9EA9, 0x6062 }, { 0x9EEF, 0x75F9 },
    { 0x9EFD, 0x6C4A }, { 0x9F60, 0x9B2E }, { 0x9F66, 0x9F17 }, { 0x9FCB, 0x50ED }, { 0x9FD8, 0x5F0C },
    { 0xA063, 0x880F }, { 0xA077, 0x62CE }, { 0xA0D5, 0x7468 }, { 0xA0DF, 0x7162 }, { 0xA0E4, 0x7250 },
    { 0xA3C0, 0x2400 }, { 0xA3C1, 0x2401 }, { 0xA3C2, 0x2402 }, { 0xA3C3, 0x2403 }, { 0xA3C4, 0x2404 },
    { 0xA3C5, 0x2405 }, { 0xA3C6, 0x2406 }, { 0xA3C7, 0x2407 }, { 0xA3C8, 0x2408 }, { 0xA3C9, 0x2409 },
    { 0xA3CA, 0x240A }, { 0xA3CB, 0x240B }, { 0xA3CC, 0x240C }, { 0xA3CD, 0x240D }, { 0xA3CE, 0x240E },
    { 0xA3CF, 0x240F }, { 0xA3D0, 0x2410 }, { 0xA3D1, 0x2411 }, { 0xA3D2, 0x2412 }, { 0xA3D3, 0x2413 },
    { 0xA3D4, 0x2414 }, { 0xA3D5, 0x2415 }, { 0xA3D6, 0x2416 }, { 0xA3D7, 0x2417 }, { 0xA3D8, 0x2418 },
    { 0xA3D9, 0x2419 }, { 0xA3DA, 0x241A }, { 0xA3DB, 0x241B }, { 0xA3DC, 0x241C }, { 0xA3DD, 0x241D },
    { 0xA3DE, 0x241E }, { 0xA3DF, 0x241F }, { 0xA3E0, 0x2421 }, { 0xC6CF, 0x5EF4 }, { 0xC6D3, 0x65E0 },
    { 0xC6D5, 0x7676 }, { 0xC6D7, 0x96B6 }, { 0xC6DE, 0x3003 }, { 0xC6DF, 0x4EDD }, { 0xC879, 0x31CF },
    { 0xC8A1, 0x9FB0 }, { 0xC8A3, 0x9FB1 }, { 0xFA5F, 0x5029 }, { 0xFA66, 0x507D }, { 0xFABD, 0x5305 },
    { 0xFAC5, 0x5344 }, { 0xFAD5, 0x537F }, { 0xFB48, 0x5605 }, { 0xFBB8, 0x5A77 }, { 0xFBF3, 0x5E75 },
    { 0xFBF9, 0x5ED0 }, { 0xFC4F, 0x5F58 }, { 0xFC6C, 0x60A4 }, { 0xFCB9, 0x6490 }, { 0xFCE2, 0x6674 },
    { 0xFCF1, 0x675E }, { 0xFDB7, 0x6C9C }, { 0xFDB8, 0x6E1D }, { 0xFDBB, 0x6E2F }, { 0xFDF1, 0x716E },
    { 0xFE52, 0x732A }, { 0xFE6F, 0x745C }, { 0xFEAA, 0x74E9 }, { 0xFEDD, 0x7809 } };

// The gb18030 codes whose character the standard gives otherwise than GB18030-2005, which the system's
// table follows: the ideographic space at A3A0, and the vertical forms and ideographs that GB18030-2022
// took out of the private use area. `former` is the private-use character of 2005: the four-byte
// ranges are laid out around the 2005 table.
struct GbChange {
    quint16 code;
    char16_t point;
    char16_t former;
};
constexpr GbChange kGbStandard[] = { { 0xA3A0, 0x3000, 0xE5E5 }, { 0xA6D9, 0xFE10, 0xE78D }, { 0xA6DA, 0xFE12, 0xE78E },
    { 0xA6DB, 0xFE11, 0xE78F }, { 0xA6DC, 0xFE13, 0xE790 }, { 0xA6DD, 0xFE14, 0xE791 }, { 0xA6DE, 0xFE15, 0xE792 },
    { 0xA6DF, 0xFE16, 0xE793 }, { 0xA6EC, 0xFE17, 0xE794 }, { 0xA6ED, 0xFE18, 0xE795 }, { 0xA6F3, 0xFE19, 0xE796 },
    { 0xFE59, 0x9FB4, 0xE81E }, { 0xFE61, 0x9FB5, 0xE826 }, { 0xFE66, 0x9FB6, 0xE82B }, { 0xFE67, 0x9FB7, 0xE82C },
    { 0xFE6D, 0x9FB8, 0xE832 }, { 0xFE7E, 0x9FB9, 0xE843 }, { 0xFE90, 0x9FBA, 0xE854 }, { 0xFEA0, 0x9FBB, 0xE864 } };

// The standard's pointers of the two-byte codes: lead bytes 0x81 to 0xFE, and the trail bytes of each.
constexpr int kChineseLeads = 126;
constexpr int kBig5Trails = 157;
constexpr int kGbTrails = 190;

int big5Pointer(int lead, int trail)
{
    if (lead < 0x81 || lead > 0xFE || !((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) {
        return -1;
    }
    return (lead - 0x81) * kBig5Trails + trail - (trail < 0x7F ? 0x40 : 0x62);
}

int gbPointer(int lead, int trail)
{
    if (lead < 0x81 || lead > 0xFE || !((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE))) {
        return -1;
    }
    return (lead - 0x81) * kGbTrails + trail - (trail < 0x7F ? 0x40 : 0x41);
}

// The standard's index big5 (0: no character); empty when it cannot be built.
const std::vector<char32_t>& big5Index()
{
    static const std::vector<char32_t> index = [] {
        std::vector<char32_t> table = webSystemCodeTable("Big5-HKSCS", {}, kChineseLeads * kBig5Trails, big5Pointer);
        if (table.empty()) {
            return table;
        }
        // The standard's index holds no private-use character.
        for (char32_t& point : table) {
            if (webPrivateUse(point)) {
                point = 0;
            }
        }
        for (const ChineseCode& code : kBig5Standard) {
            table[size_t(big5Pointer(code.code >> 8, code.code & 0xFF))] = code.point;
        }
        return table;
    }();
    return index;
}

// The standard's index gb18030 and its four-byte ranges laid out as one character for each pointer
// below 39420; both empty when they cannot be built.
struct GbIndex {
    std::vector<char16_t> twoBytes;
    std::vector<char16_t> fourBytes;
};

const GbIndex& gbIndex()
{
    static const GbIndex index = [] {
        GbIndex built;
        const std::vector<char32_t> table = webSystemCodeTable("GB18030", {}, kChineseLeads * kGbTrails, gbPointer);
        if (table.empty()) {
            return built;
        }
        built.twoBytes.reserve(table.size());
        for (const char32_t point : table) {
            // Every two-byte code of gb18030 is a character of the basic plane.
            if (point == 0 || point > 0xFFFF) {
                return GbIndex {};
            }
            built.twoBytes.push_back(char16_t(point));
        }
        // The characters the 2005 table gives two bytes (A8BC as in 2000, U+E7C7, which 2005 swapped
        // with the four-byte U+1E3F: the standard takes that swap back at pointer 7457).
        std::vector<char16_t> former = built.twoBytes;
        for (const GbChange& change : kGbStandard) {
            const auto at = size_t(gbPointer(change.code >> 8, change.code & 0xFF));
            built.twoBytes[at] = change.point;
            former[at] = change.former;
        }
        former[size_t(gbPointer(0xA8, 0xBC))] = 0xE7C7;
        // The four-byte codes of the basic plane are every other character past ASCII, surrogates
        // aside, in order.
        std::vector<bool> twoByte(0x10000);
        for (const char16_t point : former) {
            twoByte[point] = true;
        }
        built.fourBytes.reserve(39420);
        for (char32_t point = 0x80; point <= 0xFFFF; ++point) {
            if (!twoByte[point] && !QChar::isSurrogate(point)) {
                built.fourBytes.push_back(char16_t(point));
            }
        }
        if (built.fourBytes.size() != 39420) {
            return GbIndex {};
        }
        return built;
    }();
    return index;
}

// The standard's index gb18030 ranges code point of a four-byte pointer (0: none).
char32_t gbFourBytes(const GbIndex& index, int pointer)
{
    if (pointer >= 189000 && pointer <= 1237575) {
        return char32_t(0x10000 + pointer - 189000);
    }
    if (pointer == 7457) {
        return 0xE7C7;
    }
    return pointer >= 0 && size_t(pointer) < index.fourBytes.size() ? index.fourBytes[size_t(pointer)] : 0;
}

} // namespace

std::optional<QString> decodeGb18030(QByteArrayView bytes, bool* replaced)
{
    const GbIndex& index = gbIndex();
    if (index.twoBytes.empty()) {
        return std::nullopt;
    }
    QString text;
    text.reserve(bytes.size());
    bool bad = false;
    const auto error = [&text, &bad] {
        text.append(QChar::ReplacementCharacter);
        bad = true;
    };
    const auto byteAt = [&bytes](qsizetype i) { return int(static_cast<unsigned char>(bytes[i])); };
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int first = byteAt(i);
        if (first < 0x80) {
            text.append(QChar(char16_t(first)));
            ++i;
            continue;
        }
        if (first == 0x80) {
            text.append(QChar(char16_t(0x20AC)));
            ++i;
            continue;
        }
        if (first == 0xFF) {
            error();
            ++i;
            continue;
        }
        // A lead byte. What follows it that cannot go on with it is read again, from the byte after it.
        if (i + 1 >= size) {
            error();
            break;
        }
        const int second = byteAt(i + 1);
        if (second >= 0x30 && second <= 0x39) {
            if (i + 2 >= size) {
                error();
                break;
            }
            const int third = byteAt(i + 2);
            if (third < 0x81 || third > 0xFE) {
                error();
                ++i;
                continue;
            }
            if (i + 3 >= size) {
                error();
                break;
            }
            const int fourth = byteAt(i + 3);
            if (fourth < 0x30 || fourth > 0x39) {
                error();
                ++i;
                continue;
            }
            const int pointer = (first - 0x81) * 12600 + (second - 0x30) * 1260 + (third - 0x81) * 10 + fourth - 0x30;
            if (const char32_t point = gbFourBytes(index, pointer)) {
                webAppendPoint(text, point);
            } else {
                error();
            }
            i += 4;
            continue;
        }
        const int pointer = gbPointer(first, second);
        if (pointer >= 0) {
            text.append(QChar(index.twoBytes[size_t(pointer)]));
            i += 2;
            continue;
        }
        // An ASCII byte after the lead is read again; any other goes with it.
        error();
        i += second < 0x80 ? 1 : 2;
    }
    if (replaced) {
        *replaced = bad;
    }
    return text;
}

std::optional<QString> decodeBig5(QByteArrayView bytes, bool* replaced)
{
    const std::vector<char32_t>& index = big5Index();
    if (index.empty()) {
        return std::nullopt;
    }
    QString text;
    text.reserve(bytes.size());
    bool bad = false;
    const auto byteAt = [&bytes](qsizetype i) { return int(static_cast<unsigned char>(bytes[i])); };
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int lead = byteAt(i);
        if (lead < 0x80) {
            text.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || i + 1 >= size) {
            text.append(QChar::ReplacementCharacter);
            bad = true;
            ++i;
            continue;
        }
        const int trail = byteAt(i + 1);
        const int pointer = big5Pointer(lead, trail);
        // Four codes are a letter with an accent that Unicode composes of two characters.
        switch (pointer) {
        case 1133:
            text.append(u"\u00CA\u0304");
            i += 2;
            continue;
        case 1135:
            text.append(u"\u00CA\u030C");
            i += 2;
            continue;
        case 1164:
            text.append(u"\u00EA\u0304");
            i += 2;
            continue;
        case 1166:
            text.append(u"\u00EA\u030C");
            i += 2;
            continue;
        default:
            break;
        }
        if (pointer >= 0 && index[size_t(pointer)] != 0) {
            webAppendPoint(text, index[size_t(pointer)]);
            i += 2;
            continue;
        }
        // An ASCII byte after the lead is read again; any other goes with it.
        text.append(QChar::ReplacementCharacter);
        bad = true;
        i += trail < 0x80 ? 1 : 2;
    }
    if (replaced) {
        *replaced = bad;
    }
    return text;
}

} // namespace kestrine::text
