#include "core/text/web_japanese_korean_encodings.h"

#include "core/text/web_code_tables.h"

#include <vector>

namespace kestrine::text {

namespace {

// Each index is built from the system's table once (web_code_tables): Windows' Shift_JIS (which
// holds the standard's jis0208 with its NEC and IBM rows whole), EUC-JP's JIS X 0212 (to which the
// system's table adds twenty-one of IBM's characters in row 83, which the standard's has not) and
// Windows' 949 (to which the system's adds private-use characters for the user-defined rows).

constexpr int kJis0208Pointers = 11280; // lead bytes 0x81 to 0x9F and 0xE0 to 0xFC, 188 trails each
constexpr int kJis0212Pointers = 94 * 94;
constexpr int kEucKrPointers = 126 * 190;
// Shift_JIS's user-defined codes (lead bytes 0xF0 to 0xF9) are the private-use characters from
// U+E000 on.
constexpr int kShiftJisUserFirst = 8836;
constexpr int kShiftJisUserLast = 10715;
// The row of JIS X 0212 the system's table fills with IBM's characters.
constexpr int kJis0212IbmRow = 0xF3;

int shiftJisPointer(int lead, int trail)
{
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))
        || !((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) {
        return -1;
    }
    return (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + trail - (trail < 0x7F ? 0x40 : 0x41);
}

int eucJpPointer(int lead, int trail)
{
    if (lead < 0xA1 || lead > 0xFE || trail < 0xA1 || trail > 0xFE) {
        return -1;
    }
    return (lead - 0xA1) * 94 + trail - 0xA1;
}

int eucKrPointer(int lead, int trail)
{
    if (lead < 0x81 || lead > 0xFE || trail < 0x41 || trail > 0xFE) {
        return -1;
    }
    return (lead - 0x81) * 190 + trail - 0x41;
}

// An index without private-use characters (0: no character); empty when it cannot be built.
std::vector<char32_t> japaneseKoreanIndex(
    const char* converter, QByteArrayView prefix, int count, int (*pointer)(int, int))
{
    std::vector<char32_t> table = webSystemCodeTable(converter, prefix, count, pointer);
    for (char32_t& point : table) {
        if (webPrivateUse(point)) {
            point = 0;
        }
    }
    return table;
}

const std::vector<char32_t>& jis0208Index()
{
    static const std::vector<char32_t> index
        = japaneseKoreanIndex("windows-31j", {}, kJis0208Pointers, shiftJisPointer);
    return index;
}

const std::vector<char32_t>& jis0212Index()
{
    static const std::vector<char32_t> index = [] {
        std::vector<char32_t> table = japaneseKoreanIndex("EUC-JP", "\x8F", kJis0212Pointers, eucJpPointer);
        if (!table.empty()) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                table[size_t(eucJpPointer(kJis0212IbmRow, trail))] = 0;
            }
        }
        return table;
    }();
    return index;
}

const std::vector<char32_t>& eucKrIndex()
{
    static const std::vector<char32_t> index = japaneseKoreanIndex("windows-949", {}, kEucKrPointers, eucKrPointer);
    return index;
}

char32_t japaneseKoreanAt(const std::vector<char32_t>& index, int pointer)
{
    return pointer >= 0 && size_t(pointer) < index.size() ? index[size_t(pointer)] : 0;
}

// What the decoders share: the text made, and a U+FFFD for what is no text.
struct JapaneseKoreanText {
    explicit JapaneseKoreanText(qsizetype size) { text.reserve(size); }

    void error()
    {
        text.append(QChar::ReplacementCharacter);
        bad = true;
    }

    // The character of a code (0: the bytes make none, which is one U+FFFD: an ASCII byte after the
    // lead is read again, any other goes with it). How many bytes were read.
    qsizetype code(char32_t point, int trail)
    {
        if (point != 0) {
            webAppendPoint(text, point);
            return 2;
        }
        error();
        return trail < 0x80 ? 1 : 2;
    }

    QString take(bool* replaced)
    {
        if (replaced) {
            *replaced = bad;
        }
        return std::move(text);
    }

    QString text;
    bool bad = false;
};

int japaneseKoreanByte(QByteArrayView bytes, qsizetype at)
{
    return int(static_cast<unsigned char>(bytes[at]));
}

} // namespace

std::optional<QString> decodeShiftJis(QByteArrayView bytes, bool* replaced)
{
    const std::vector<char32_t>& index = jis0208Index();
    if (index.empty()) {
        return std::nullopt;
    }
    JapaneseKoreanText out(bytes.size());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int lead = japaneseKoreanByte(bytes, i);
        if (lead <= 0x80) {
            out.text.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        if (lead >= 0xA1 && lead <= 0xDF) {
            out.text.append(QChar(char16_t(0xFF61 - 0xA1 + lead)));
            ++i;
            continue;
        }
        if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) || i + 1 >= size) {
            out.error();
            ++i;
            continue;
        }
        const int trail = japaneseKoreanByte(bytes, i + 1);
        const int pointer = shiftJisPointer(lead, trail);
        if (pointer >= kShiftJisUserFirst && pointer <= kShiftJisUserLast) {
            out.text.append(QChar(char16_t(0xE000 - kShiftJisUserFirst + pointer)));
            i += 2;
            continue;
        }
        i += out.code(japaneseKoreanAt(index, pointer), trail);
    }
    return out.take(replaced);
}

std::optional<QString> decodeEucJp(QByteArrayView bytes, bool* replaced)
{
    const std::vector<char32_t>& jis0208 = jis0208Index();
    const std::vector<char32_t>& jis0212 = jis0212Index();
    if (jis0208.empty() || jis0212.empty()) {
        return std::nullopt;
    }
    JapaneseKoreanText out(bytes.size());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        int lead = japaneseKoreanByte(bytes, i);
        if (lead < 0x80) {
            out.text.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        if (lead != 0x8E && lead != 0x8F && (lead < 0xA1 || lead > 0xFE)) {
            out.error();
            ++i;
            continue;
        }
        if (i + 1 >= size) {
            out.error();
            break;
        }
        int trail = japaneseKoreanByte(bytes, i + 1);
        if (lead == 0x8E && trail >= 0xA1 && trail <= 0xDF) {
            out.text.append(QChar(char16_t(0xFF61 - 0xA1 + trail)));
            i += 2;
            continue;
        }
        // After 0x8F the code is JIS X 0212's, read from the next two bytes.
        const std::vector<char32_t>* index = &jis0208;
        if (lead == 0x8F && trail >= 0xA1 && trail <= 0xFE) {
            index = &jis0212;
            ++i;
            if (i + 1 >= size) {
                out.error();
                break;
            }
            lead = trail;
            trail = japaneseKoreanByte(bytes, i + 1);
        }
        i += out.code(japaneseKoreanAt(*index, eucJpPointer(lead, trail)), trail);
    }
    return out.take(replaced);
}

std::optional<QString> decodeEucKr(QByteArrayView bytes, bool* replaced)
{
    const std::vector<char32_t>& index = eucKrIndex();
    if (index.empty()) {
        return std::nullopt;
    }
    JapaneseKoreanText out(bytes.size());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        const int lead = japaneseKoreanByte(bytes, i);
        if (lead < 0x80) {
            out.text.append(QChar(char16_t(lead)));
            ++i;
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || i + 1 >= size) {
            out.error();
            ++i;
            continue;
        }
        const int trail = japaneseKoreanByte(bytes, i + 1);
        i += out.code(japaneseKoreanAt(index, eucKrPointer(lead, trail)), trail);
    }
    return out.take(replaced);
}

} // namespace kestrine::text
