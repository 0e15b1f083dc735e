#pragma once

#include "core/html/html_node.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrine {

// Whether this build runs under AddressSanitizer: memory kept for reuse would hide from it a block
// used after it was given back, so the toolkit's allocators give every block back there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kHtmlUnderAsan = true;
#elif defined(__has_feature)
inline constexpr bool kHtmlUnderAsan = __has_feature(address_sanitizer);
#else
inline constexpr bool kHtmlUnderAsan = false;
#endif

// Blocks of memory a thread's pages gave back, kept for its next pages (up to kKeptBytes in all):
// given back to the system, each page's memory was faulted in anew, which cost a fifth of an
// import's time. A page asks for the same few sizes of block as the one before it, so a block is
// taken again by its exact size. The arena and the XML parser's allocator take their blocks here.
namespace html_kept_blocks {

inline constexpr size_t kKeptBytes = size_t(4) << 20;

// A block of `bytes`: one the thread kept, or a new one; none when the system has no memory left.
void* take(size_t bytes);
// Keeps the block (of `bytes`, as taken) for the thread's next pages while they fit, or frees it.
void give(void* block, size_t bytes);

} // namespace html_kept_blocks

// The memory of the XML parser (pugixml, which takes it through one pair of functions for the whole
// process) while it reads one page: its blocks come from those the thread keeps, each carrying its
// size, and while this lives on a thread what the parser takes there counts against `budget`. It
// also holds the copy of the page that the parser reads in place, which the thread keeps for its
// next page up to kKeptCopy (a page's copy faulted in anew cost as much as a small page's parse).
class HtmlXmlMemory final {
public:
    static constexpr size_t kKeptCopy = size_t(1) << 20;

    explicit HtmlXmlMemory(size_t budget);
    ~HtmlXmlMemory();
    HtmlXmlMemory(const HtmlXmlMemory&) = delete;
    HtmlXmlMemory& operator=(const HtmlXmlMemory&) = delete;

    // The page followed by a NUL (without it pugixml takes a text at the very end to be one
    // character shorter), to be read in place; it lives as long as this.
    char* copy(std::string_view page);
    // Whether the system had no memory left for a block the parser asked for within its budget.
    bool outOfMemory() const { return _outOfMemory; }

private:
    static void* allocate(size_t size);
    static void free(void* pointer);

    size_t _left;
    bool _outOfMemory = false;
    HtmlXmlMemory* _outer;
    std::vector<char> _copy;
};

// The memory of one document: its nodes, texts and attributes are cut from large blocks, which all
// go at once with the arena (into the blocks its thread keeps). A page holds hundreds of thousands
// of them, and an allocation and a free for each cost more than reading the page. The arena is used
// by one thread at a time.
//
// It holds at most its budget: a block that would take it past throws std::bad_alloc, so what a
// page's tree takes is checked as it is made, whatever the page does.
class HtmlArena final {
public:
    HtmlArena() = default;
    explicit HtmlArena(size_t budget)
        : _budget(budget)
    {
    }
    ~HtmlArena();
    HtmlArena(const HtmlArena&) = delete;
    HtmlArena& operator=(const HtmlArena&) = delete;

    HtmlNode* document();
    // An element named `name`, which must live as long as the arena (html_names' shared names, or
    // one kept here).
    HtmlNode* element(const QString& name, HtmlNode::Namespace ns)
    {
        // Inline: a page opens hundreds of thousands.
        HtmlNode* element = node(HtmlNode::Kind::Element, name);
        element->_namespace = ns;
        return element;
    }
    HtmlNode* doctype(const QString& name);
    HtmlNode* textUtf8(std::string_view utf8);
    // A text node over text kept in this arena already (copyUtf8's, say), which nodes may share:
    // nothing writes a text in place.
    HtmlNode* textKept(QStringView kept)
    {
        HtmlNode* made = node(HtmlNode::Kind::Text, noName());
        made->_text = kept.data();
        made->_textSize = kept.size();
        return made;
    }
    HtmlNode* commentUtf8(std::string_view utf8);

    // Copies that live as long as the arena; UTF-8 decoded as QString::fromUtf8 decodes it.
    QStringView copy(QStringView text);
    QStringView copyUtf8(std::string_view utf8);
    // A name for an element, kept as long as the arena.
    const QString& keep(QString name);

    // The bytes of the blocks the arena holds.
    size_t heldBytes() const { return _held; }

    // Room for `count` objects of T (trivially destructible: nothing in the arena is destroyed).
    template <class T> T* allocate(size_t count)
    {
        static_assert(std::is_trivially_destructible_v<T>);
        return static_cast<T*>(allocateBytes(count * sizeof(T), alignof(T)));
    }

private:
    struct Block;
    // A block of `size` bytes, from those the thread kept when there is one.
    Block* takeBlock(size_t size);

    void* allocateBytes(size_t bytes, size_t alignment)
    {
        // Cut from the block in hand; a new block only when it has no room left.
        char* at = _at + (-reinterpret_cast<uintptr_t>(_at) & (alignment - 1));
        if (_at && bytes <= size_t(_end - at)) {
            _at = at + bytes;
            return at;
        }
        return allocateInNewBlock(bytes);
    }
    void* allocateInNewBlock(size_t bytes);
    // The name of a node that has none (a text, a comment, the document).
    static const QString& noName()
    {
        static const QString none;
        return none;
    }
    HtmlNode* node(HtmlNode::Kind kind, const QString& name)
    {
        static_assert(std::is_trivially_destructible_v<HtmlNode>);
        return new (allocateBytes(sizeof(HtmlNode), alignof(HtmlNode))) HtmlNode(*this, kind, name);
    }

    Block* _blocks = nullptr;
    char* _at = nullptr;
    char* _end = nullptr;
    size_t _nextBlock = 0;
    size_t _held = 0;
    size_t _budget = SIZE_MAX;
    std::deque<QString> _names;
};

} // namespace kestrine
