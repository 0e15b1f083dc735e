#include "core/html/html_node.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace kestrine {

namespace {

const QString& htmlNodeNoName()
{
    static const QString none;
    return none;
}

} // namespace

size_t HtmlNode::Children::size() const
{
    size_t count = 0;
    for (const HtmlNode* child = _parent->_first; child; child = child->_next) {
        ++count;
    }
    return count;
}

void HtmlNode::setText(QStringView text)
{
    const QStringView kept = _arena->copy(text);
    _text = kept.data();
    _textSize = kept.size();
}

const HtmlAttribute* HtmlNode::findAttribute(QStringView name) const
{
    for (const HtmlAttribute& a : attributes()) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

std::optional<QString> HtmlNode::attribute(QStringView name) const
{
    if (const HtmlAttribute* found = findAttribute(name)) {
        return found->value.toString();
    }
    return std::nullopt;
}

QString HtmlNode::attributeOr(QStringView name, const QString& fallback) const
{
    if (const HtmlAttribute* found = findAttribute(name)) {
        return found->value.toString();
    }
    return fallback;
}

void HtmlNode::setAttribute(QStringView name, QStringView value)
{
    const QStringView kept = _arena->copy(value);
    for (HtmlAttribute& a : std::span(_attributes, _attributeCount)) {
        if (a.name == name) {
            a.value = kept;
            return;
        }
    }
    addAttribute({ _arena->copy(name), kept });
}

void HtmlNode::removeAttribute(QStringView name)
{
    const auto all = std::span(_attributes, _attributeCount);
    _attributeCount = quint32(std::remove_if(all.begin(), all.end(), [name](const HtmlAttribute& a) {
        return a.name == name;
    }) - all.begin());
}

void HtmlNode::reserveAttributes(size_t count)
{
    if (count <= _attributeCapacity) {
        return;
    }
    // Grown twofold: what a larger array leaves behind stays in the arena until the document goes.
    const size_t capacity = std::max<size_t>(count, 2 * size_t(_attributeCapacity));
    HtmlAttribute* grown = _arena->allocate<HtmlAttribute>(capacity);
    std::copy(_attributes, _attributes + _attributeCount, grown);
    _attributes = grown;
    _attributeCapacity = quint32(capacity);
}

std::vector<HtmlNode*> HtmlNode::elementChildren() const
{
    std::vector<HtmlNode*> result;
    for (HtmlNode* child = _first; child; child = child->_next) {
        if (child->isElement()) {
            result.push_back(child);
        }
    }
    return result;
}

void HtmlNode::remove()
{
    if (!_parent) {
        return;
    }
    (_prev ? _prev->_next : _parent->_first) = _next;
    (_next ? _next->_prev : _parent->_last) = _prev;
    _parent = nullptr;
    _prev = nullptr;
    _next = nullptr;
}

void HtmlNode::removeAll(const std::vector<HtmlNode*>& nodes)
{
    // Each one is unlinked where it stands: the siblings around it are joined, whatever else goes.
    for (HtmlNode* node : nodes) {
        node->remove();
    }
}

QString HtmlNode::textContent() const
{
    qsizetype size = 0;
    forEachDescendant([&size](const HtmlNode& node) {
        if (node.isText()) {
            size += node._textSize;
        }
    });
    QString result;
    result.reserve(size);
    forEachDescendant([&result](const HtmlNode& node) {
        if (node.isText()) {
            result.append(node.text());
        }
    });
    return result;
}

// ---- The arena

struct HtmlArena::Block {
    Block* next;
};

namespace {

// Blocks grow from the first to the largest size, so that a small page takes little and a large one
// few blocks; a request larger than a block has one of its own.
constexpr size_t kArenaFirstBlock = size_t(8) << 10;
constexpr size_t kArenaLargestBlock = size_t(256) << 10;

} // namespace

HtmlArena::~HtmlArena()
{
    while (_blocks) {
        Block* next = _blocks->next;
        std::free(_blocks);
        _blocks = next;
    }
}

void* HtmlArena::allocateInNewBlock(size_t bytes)
{
    _nextBlock = _nextBlock == 0 ? kArenaFirstBlock : std::min(2 * _nextBlock, kArenaLargestBlock);
    const size_t header = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (bytes > _nextBlock / 4) {
        // A large piece has a block of its own, and the block being cut goes on.
        auto* own = static_cast<Block*>(std::malloc(header + bytes));
        if (!own) {
            throw std::bad_alloc();
        }
        own->next = _blocks ? _blocks->next : nullptr;
        if (_blocks) {
            _blocks->next = own;
        } else {
            _blocks = own;
        }
        return reinterpret_cast<char*>(own) + header;
    }
    auto* block = static_cast<Block*>(std::malloc(_nextBlock));
    if (!block) {
        throw std::bad_alloc();
    }
    block->next = _blocks;
    _blocks = block;
    _at = reinterpret_cast<char*>(block) + header + bytes;
    _end = reinterpret_cast<char*>(block) + _nextBlock;
    return reinterpret_cast<char*>(block) + header;
}

HtmlNode* HtmlArena::node(HtmlNode::Kind kind, const QString& name)
{
    static_assert(std::is_trivially_destructible_v<HtmlNode>);
    return new (allocateBytes(sizeof(HtmlNode), alignof(HtmlNode))) HtmlNode(*this, kind, name);
}

HtmlNode* HtmlArena::document()
{
    return node(HtmlNode::Kind::Document, htmlNodeNoName());
}

HtmlNode* HtmlArena::element(const QString& name, HtmlNode::Namespace ns)
{
    HtmlNode* element = node(HtmlNode::Kind::Element, name);
    element->_namespace = ns;
    return element;
}

HtmlNode* HtmlArena::doctype(const QString& name)
{
    return node(HtmlNode::Kind::Doctype, name);
}

HtmlNode* HtmlArena::text(QStringView text)
{
    HtmlNode* made = node(HtmlNode::Kind::Text, htmlNodeNoName());
    const QStringView kept = copy(text);
    made->_text = kept.data();
    made->_textSize = kept.size();
    return made;
}

HtmlNode* HtmlArena::textUtf8(std::string_view utf8)
{
    HtmlNode* made = node(HtmlNode::Kind::Text, htmlNodeNoName());
    const QStringView kept = copyUtf8(utf8);
    made->_text = kept.data();
    made->_textSize = kept.size();
    return made;
}

HtmlNode* HtmlArena::comment(QStringView text)
{
    HtmlNode* made = HtmlArena::text(text);
    made->_kind = HtmlNode::Kind::Comment;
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
    // The ASCII at the start, looked at eight bytes at a time, then widened in one pass.
    size_t ascii = 0;
    while (ascii + 8 <= utf8.size()) {
        quint64 word;
        std::memcpy(&word, utf8.data() + ascii, 8);
        if (word & 0x8080808080808080ull) {
            break;
        }
        ascii += 8;
    }
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) {
        ++ascii;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    char16_t* units = reinterpret_cast<char16_t*>(out);
    for (size_t k = 0; k < ascii; ++k) {
        units[k] = bytes[k];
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
    return _names.emplace_back(std::move(name));
}

} // namespace kestrine
