#include "core/html/html_arena.h"

#include <QStringDecoder>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <pugixml.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kestrine {

namespace html_kept_blocks {

namespace {

// A kept block starts with its link and its size.
struct KeptBlock {
    KeptBlock* next;
    size_t size;
};

struct Kept {
    KeptBlock* first = nullptr;
    size_t bytes = 0;
    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept()
    {
        while (first) {
            KeptBlock* next = first->next;
            std::free(first);
            first = next;
        }
    }
};

Kept& keptOfThread()
{
    thread_local Kept kept;
    return kept;
}

} // namespace

void* take(size_t bytes)
{
    // The list holds a few dozen blocks at most.
    Kept& kept = keptOfThread();
    for (KeptBlock** link = &kept.first; *link; link = &(*link)->next) {
        if ((*link)->size == bytes) {
            KeptBlock* block = *link;
            *link = block->next;
            kept.bytes -= bytes;
            return block;
        }
    }
    return std::malloc(std::max(bytes, sizeof(KeptBlock)));
}

void give(void* block, size_t bytes)
{
    if (!block) {
        return;
    }
    Kept& kept = keptOfThread();
    // Under AddressSanitizer every block goes back, so that it sees a node used after its document.
    if (kHtmlUnderAsan || bytes > kKeptBytes - kept.bytes) {
        std::free(block);
        return;
    }
    auto* keptBlock = static_cast<KeptBlock*>(block);
    *keptBlock = { kept.first, bytes };
    kept.first = keptBlock;
    kept.bytes += bytes;
}

} // namespace html_kept_blocks

namespace {

// The parse whose budget the XML parser's blocks count against on this thread, and the copy of a
// page the thread keeps.
thread_local HtmlXmlMemory* t_arenaXmlMemory = nullptr;
thread_local std::vector<char> t_arenaKeptCopy;

// A block of the XML parser starts with its size.
struct alignas(std::max_align_t) ArenaXmlBlock {
    size_t size;
};

} // namespace

HtmlXmlMemory::HtmlXmlMemory(size_t budget)
    : _left(budget)
    , _outer(t_arenaXmlMemory)
{
    static const bool installed = [] {
        pugi::set_memory_management_functions(&HtmlXmlMemory::allocate, &HtmlXmlMemory::free);
        return true;
    }();
    (void)installed;
    t_arenaXmlMemory = this;
}

HtmlXmlMemory::~HtmlXmlMemory()
{
    t_arenaXmlMemory = _outer;
    if (_copy.capacity() <= kKeptCopy) {
        t_arenaKeptCopy = std::move(_copy);
    }
}

char* HtmlXmlMemory::copy(std::string_view page)
{
    if (page.size() < kKeptCopy) {
        _copy = std::move(t_arenaKeptCopy);
    }
    // Appended into the room kept: grown by resize, the copy was first filled with zeros.
    _copy.clear();
    _copy.reserve(page.size() + 1);
    _copy.insert(_copy.end(), page.begin(), page.end());
    _copy.push_back('\0');
    return _copy.data();
}

void* HtmlXmlMemory::allocate(size_t size)
{
    HtmlXmlMemory* memory = t_arenaXmlMemory;
    if (memory && size > memory->_left) {
        return nullptr;
    }
    auto* block = static_cast<ArenaXmlBlock*>(html_kept_blocks::take(sizeof(ArenaXmlBlock) + size));
    if (!block) {
        if (memory) {
            memory->_outOfMemory = true;
        }
        return nullptr;
    }
    block->size = sizeof(ArenaXmlBlock) + size;
    if (memory) {
        memory->_left -= size;
    }
    return block + 1;
}

void HtmlXmlMemory::free(void* pointer)
{
    if (pointer) {
        ArenaXmlBlock* block = static_cast<ArenaXmlBlock*>(pointer) - 1;
        html_kept_blocks::give(block, block->size);
    }
}

// A block starts with its link and its size; what is cut from it follows.
struct alignas(std::max_align_t) HtmlArena::Block {
    Block* next;
    size_t size;
};

namespace {

// Blocks grow from the first to the largest size, so that a small page takes little and a large one
// few blocks; a request larger than a block has one of its own.
constexpr size_t kArenaFirstBlock = size_t(8) << 10;
constexpr size_t kArenaLargestBlock = size_t(256) << 10;

} // namespace

HtmlArena::Block* HtmlArena::takeBlock(size_t size)
{
    if (size > _budget - std::min(_held, _budget)) {
        throw std::bad_alloc();
    }
    auto* block = static_cast<Block*>(html_kept_blocks::take(size));
    if (!block) {
        throw std::bad_alloc();
    }
    block->size = size;
    _held += size;
    return block;
}

HtmlArena::~HtmlArena()
{
    while (_blocks) {
        Block* next = _blocks->next;
        // A large piece's own block is seldom asked for again at its size.
        if (_blocks->size <= kArenaLargestBlock) {
            html_kept_blocks::give(_blocks, _blocks->size);
        } else {
            std::free(_blocks);
        }
        _blocks = next;
    }
}

void* HtmlArena::allocateInNewBlock(size_t bytes)
{
    _nextBlock = _nextBlock == 0 ? kArenaFirstBlock : std::min(2 * _nextBlock, kArenaLargestBlock);
    constexpr size_t header = sizeof(Block);
    if (bytes > _nextBlock / 4) {
        // A large piece has a block of its own, and the block being cut goes on.
        Block* own = takeBlock(header + bytes);
        own->next = _blocks ? _blocks->next : nullptr;
        if (_blocks) {
            _blocks->next = own;
        } else {
            _blocks = own;
        }
        return reinterpret_cast<char*>(own) + header;
    }
    Block* block = takeBlock(_nextBlock);
    block->next = _blocks;
    _blocks = block;
    _at = reinterpret_cast<char*>(block) + header + bytes;
    _end = reinterpret_cast<char*>(block) + _nextBlock;
    return reinterpret_cast<char*>(block) + header;
}

HtmlNode* HtmlArena::document()
{
    return node(HtmlNode::Kind::Document, noName());
}

HtmlNode* HtmlArena::doctype(const QString& name)
{
    return node(HtmlNode::Kind::Doctype, name);
}

HtmlNode* HtmlArena::textUtf8(std::string_view utf8)
{
    // The node first, then its text: a text cut last may give back what its decoding left unused.
    HtmlNode* made = node(HtmlNode::Kind::Text, noName());
    const QStringView kept = copyUtf8(utf8);
    made->_text = kept.data();
    made->_textSize = kept.size();
    return made;
}

HtmlNode* HtmlArena::commentUtf8(std::string_view utf8)
{
    HtmlNode* made = textUtf8(utf8);
    made->_kind = HtmlNode::Kind::Comment;
    return made;
}

QStringView HtmlArena::copy(QStringView text)
{
    if (text.isEmpty()) {
        return {};
    }
    QChar* out = allocate<QChar>(size_t(text.size()));
    std::copy(text.begin(), text.end(), out);
    return QStringView(out, text.size());
}

QStringView HtmlArena::copyUtf8(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    // A UTF-8 byte never makes more than one UTF-16 unit. ASCII, most of a page, is copied as it
    // is; from the first other byte on, Qt's decoder writes the rest (a sequence never spans an
    // ASCII byte, so the parts decode as the whole does).
    QChar* const out = allocate<QChar>(utf8.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    char16_t* units = reinterpret_cast<char16_t*>(out);
    // The ASCII at the start, widened as it is looked at: sixteen bytes at a time while they are
    // all ASCII, then byte by byte (most values and many texts are shorter than sixteen bytes).
    size_t ascii = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; ascii + 16 <= utf8.size(); ascii += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + ascii));
        if (_mm_movemask_epi8(chunk) != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + ascii), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(units + ascii + 8), _mm_unpackhi_epi8(chunk, zero));
    }
#endif
    for (; ascii < utf8.size() && bytes[ascii] < 0x80; ++ascii) {
        units[ascii] = bytes[ascii];
    }
    size_t i = ascii;
    QChar* end = out + i;
    // QString::fromUtf8 drops a byte order mark at the very start, and keeps any other.
    if (i == 0 && utf8.starts_with("\xEF\xBB\xBF")) {
        i = 3;
    }
    if (i < utf8.size()) {
        QStringDecoder decoder(
            QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        end = decoder.appendToBuffer(end, QByteArrayView(utf8.data() + i, qsizetype(utf8.size() - i)));
    }
    // What the decoder left unused goes back, when nothing was cut after it.
    if (reinterpret_cast<char*>(out + utf8.size()) == _at) {
        _at = reinterpret_cast<char*>(end);
    }
    return QStringView(out, end - out);
}

const QString& HtmlArena::keep(QString name)
{
    // A kept name counts against the budget with its text and the string's own header.
    const size_t bytes = sizeof(QString) + 32 + size_t(name.size()) * sizeof(QChar);
    if (bytes > _budget - std::min(_held, _budget)) {
        throw std::bad_alloc();
    }
    _held += bytes;
    return _names.emplace_back(std::move(name));
}

} // namespace kestrine
