#include "core/html/html_document.h"

#include "core/html/html_declared_entities.h"
#include "core/html/html_names.h"
#include "core/html/html_nesting_guard.h"
#include "core/html/html_no_text.h"
#include "core/html/html_serializer.h"
#include "core/html/html_xhtml_reader.h"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <vector>

namespace kestrine {

namespace {

// Gumbo frees its tree recursively, which a deeply nested file turns into a stack overflow. Every
// block it allocates comes from here instead, and the whole parse is freed in one flat sweep. The
// arena also keeps the parse within a memory budget: an allocation past it abandons the parse, and
// so does one the system has no memory for (an exception must not cross gumbo's C frames).
//
// Gumbo makes hundreds of thousands of small allocations for a book's chapters (every node, string
// and vector, and the buffers it grows and drops as it reads), so small blocks are cut from large
// chunks and a block given back is kept for the next one of its size: malloc and free for each cost
// a tenth of the parse. The budget counts what the arena holds (chunks and large blocks), so blocks
// of one size given back and never asked for again still count. A thread keeps the chunks of its
// last parses (up to kKeptChunks) for its next: given back to the system, each page's memory was
// faulted in anew, which cost as much as the parse.
class GumboArena final {
public:
    // What ended a parse early.
    enum Stop { OverBudget = 1, OutOfMemory = 2 };

    explicit GumboArena(size_t budget)
        : _budget(budget)
    {
        _large.prev = _large.next = &_large;
    }
    ~GumboArena()
    {
        Kept& kept = keptChunks();
        while (_chunks) {
            Chunk* next = _chunks->next;
            if (kept.count < kKeptChunks) {
                _chunks->next = kept.first;
                kept.first = _chunks;
                ++kept.count;
            } else {
                std::free(_chunks);
            }
            _chunks = next;
        }
        Large* block = _large.next;
        while (block != &_large) {
            Large* next = block->next;
            std::free(block);
            block = next;
        }
    }
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    // Where a parse ended early jumps back to (set by htmlDocumentGumboParse), with its Stop.
    std::jmp_buf stopped {};

    static void* allocate(void* userdata, size_t size)
    {
        auto* arena = static_cast<GumboArena*>(userdata);
        return size <= kSmallMax ? arena->takeSmall(size) : arena->takeLarge(size);
    }

    static void deallocate(void* userdata, void* pointer)
    {
        if (!pointer) {
            return;
        }
        auto* arena = static_cast<GumboArena*>(userdata);
        const size_t kind = static_cast<size_t*>(pointer)[-1];
        if (kind == kLargeKind) {
            Large* block = static_cast<Large*>(pointer) - 1;
            arena->_held -= sizeof(Large) + block->size;
            block->prev->next = block->next;
            block->next->prev = block->prev;
            std::free(block);
            return;
        }
        // The block waits for the next allocation of its size, its first word pointing at the one
        // given back before it.
        *static_cast<void**>(pointer) = arena->_free[kind];
        arena->_free[kind] = pointer;
    }

private:
    // Blocks up to this size are cut from chunks, in sizes of 16 bytes. Under AddressSanitizer every
    // block is one of its own, so that it sees gumbo read or write past any of them.
    static constexpr size_t kSmallMax = kHtmlUnderAsan ? 0 : 512;
    static constexpr size_t kGrain = 16;
    static constexpr size_t kChunk = size_t(64) << 10;
    static constexpr size_t kKeptChunks = 64;
    static constexpr size_t kLargeKind = ~size_t(0);

    // The word before every block says its size class, or kLargeKind; a small block's header is two
    // words, which keeps its payload at malloc's 16-byte alignment.
    struct Small {
        size_t unused;
        size_t kind;
    };
    struct Large {
        Large* prev;
        Large* next;
        size_t size;
        size_t kind;
    };
    // A chunk starts with the link to the one taken before it.
    struct alignas(16) Chunk {
        Chunk* next;
    };
    struct Kept {
        Chunk* first = nullptr;
        size_t count = 0;
        ~Kept()
        {
            while (first) {
                Chunk* next = first->next;
                std::free(first);
                first = next;
            }
        }
    };
    static Kept& keptChunks()
    {
        thread_local Kept kept;
        return kept;
    }

    [[noreturn]] void stop(Stop why)
    {
        // Only gumbo's C frames lie between here and the setjmp: nothing is left undone.
        std::longjmp(stopped, why);
    }

    void reserve(size_t bytes)
    {
        if (bytes > _budget - _held) {
            stop(OverBudget);
        }
        _held += bytes;
    }

    Chunk* newChunk()
    {
        Kept& kept = keptChunks();
        if (Chunk* chunk = kept.first) {
            kept.first = chunk->next;
            --kept.count;
            return chunk;
        }
        return static_cast<Chunk*>(std::malloc(kChunk));
    }

    void* takeSmall(size_t size)
    {
        const size_t kind = (std::max<size_t>(size, 1) + kGrain - 1) / kGrain;
        if (void* reused = _free[kind]) {
            _free[kind] = *static_cast<void**>(reused);
            return reused;
        }
        const size_t footprint = sizeof(Small) + kind * kGrain;
        if (footprint > _chunkLeft) {
            reserve(kChunk);
            Chunk* chunk = newChunk();
            if (!chunk) {
                stop(OutOfMemory);
            }
            chunk->next = _chunks;
            _chunks = chunk;
            _chunkAt = reinterpret_cast<char*>(chunk + 1);
            _chunkLeft = kChunk - sizeof(Chunk);
        }
        auto* block = reinterpret_cast<Small*>(_chunkAt);
        _chunkAt += footprint;
        _chunkLeft -= footprint;
        block->kind = kind;
        return block + 1;
    }

    void* takeLarge(size_t size)
    {
        if (size > _budget) {
            stop(OverBudget);
        }
        reserve(sizeof(Large) + size);
        auto* block = static_cast<Large*>(std::malloc(sizeof(Large) + size));
        if (!block) {
            stop(OutOfMemory);
        }
        block->size = size;
        block->kind = kLargeKind;
        block->prev = &_large;
        block->next = _large.next;
        _large.next->prev = block;
        _large.next = block;
        return block + 1;
    }

    const size_t _budget;
    size_t _held = 0;
    Chunk* _chunks = nullptr;
    char* _chunkAt = nullptr;
    size_t _chunkLeft = 0;
    void* _free[512 / kGrain + 1] = {};
    Large _large {};
};

// Gumbo's parse: 0, or the GumboArena::Stop that ended it early. Nothing here may need destroying
// when the arena jumps back.
int htmlDocumentGumboParse(GumboArena& arena, const GumboOptions* options, std::string_view html, GumboOutput** output)
{
    if (const int stop = setjmp(arena.stopped); stop != 0) {
        return stop;
    }
    *output = gumbo_parse_with_options(options, html.data(), html.size());
    return 0;
}

HtmlNode::Namespace htmlDocumentNamespace(const GumboElement& element)
{
    return element.tag_namespace == GUMBO_NAMESPACE_SVG   ? HtmlNode::Namespace::Svg
        : element.tag_namespace == GUMBO_NAMESPACE_MATHML ? HtmlNode::Namespace::MathMl
                                                          : HtmlNode::Namespace::Html;
}

// The element's name, as shared as html_names has it or kept in the arena.
const QString& htmlDocumentElementName(const GumboElement& element, HtmlArena& arena)
{
    const HtmlNode::Namespace ns = htmlDocumentNamespace(element);
    GumboStringPiece piece = element.original_tag;
    if ((element.tag == GUMBO_TAG_UNKNOWN || ns != HtmlNode::Namespace::Html) && piece.data && piece.length > 0) {
        gumbo_tag_from_original_text(&piece);
        return arena.keep(html_names::elementName(std::string_view(piece.data, piece.length), ns));
    }
    return html_names::knownTagName(element.tag);
}

// A page's UTF-8 without the byte order mark it may start with.
std::string_view htmlDocumentWithoutMark(QByteArrayView utf8)
{
    const std::string_view input(utf8.data(), size_t(utf8.size()));
    return input.rfind("\xEF\xBB\xBF", 0) == 0 ? input.substr(3) : input;
}

HtmlNode* htmlDocumentCopyNode(const GumboNode& node, HtmlArena& arena)
{
    switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node.v.element;
        HtmlNode* copy = arena.element(htmlDocumentElementName(element, arena), htmlDocumentNamespace(element));
        copy->reserveAttributes(element.attributes.length);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const QStringView name = arena.copyUtf8(a->name);
            if (!copy->findAttribute(name)) {
                copy->addAttribute({ name, arena.copyUtf8(a->value) });
            }
        }
        return copy;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        return arena.textUtf8(node.v.text.text);
    case GUMBO_NODE_COMMENT:
        return arena.commentUtf8(node.v.text.text);
    case GUMBO_NODE_DOCUMENT:
        break;
    }
    return nullptr;
}

} // namespace

HtmlDocument HtmlDocument::parse(const QString& html)
{
    return parseUtf8(html.toUtf8());
}

HtmlDocument HtmlDocument::parseUtf8(QByteArrayView utf8)
{
    return parseHtml(std::string_view(utf8.data(), size_t(utf8.size())), false);
}

HtmlDocument HtmlDocument::parseXhtml(QByteArrayView utf8)
{
    const std::string_view input = htmlDocumentWithoutMark(utf8);
    const std::optional<std::string> expanded = html_declared_entities::expand(input);
    const std::string_view page = expanded ? std::string_view(*expanded) : input;
    return parseExpandedXhtml(QByteArrayView(page.data(), qsizetype(page.size())));
}

HtmlDocument HtmlDocument::parseExpandedXhtml(QByteArrayView utf8)
{
    const std::string_view page = htmlDocumentWithoutMark(utf8);
    if (std::optional<HtmlDocument> document = readXml(page)) {
        return std::move(*document);
    }
    return parseHtml(page, true);
}

std::optional<HtmlDocument> HtmlDocument::parseXhtmlAsXml(QByteArrayView utf8)
{
    const std::string_view input = htmlDocumentWithoutMark(utf8);
    const std::optional<std::string> expanded = html_declared_entities::expand(input);
    return readXml(expanded ? std::string_view(*expanded) : input);
}

HtmlDocument HtmlDocument::parseXhtmlAsHtml(QByteArrayView utf8)
{
    const std::string_view input = htmlDocumentWithoutMark(utf8);
    const std::optional<std::string> expanded = html_declared_entities::expand(input);
    return parseHtml(expanded ? std::string_view(*expanded) : input, true);
}

std::optional<HtmlDocument> HtmlDocument::readXml(std::string_view page)
{
    auto arena = std::make_unique<HtmlArena>(budgetFor(page));
    if (HtmlNode* root = HtmlXhtmlReader::read(*arena, page, kMaxDepth, kMaxAttributes, budgetFor(page))) {
        return HtmlDocument(std::move(arena), root, qsizetype(page.size()));
    }
    return std::nullopt;
}

size_t HtmlDocument::budgetFor(std::string_view input)
{
    return kParseMemoryBase + kParseMemoryPerByte * input.size();
}

HtmlDocument HtmlDocument::parseHtml(std::string_view page, bool xhtml)
{
    const size_t budget = budgetFor(page);
    const auto read = [&page](HtmlDocument document) {
        document._sourceBytes = qsizetype(page.size());
        return document;
    };
    // Gumbo reads a control as U+FFFD: a C1 control, which a browser shows as nothing, is left out
    // before (html_no_text), as the XML way leaves it out.
    const std::optional<std::string> shown = html_no_text::replaced(page);
    const std::string_view input = shown ? std::string_view(*shown) : page;
    HtmlNestingGuard::Result guarded = HtmlNestingGuard::apply(input, kMaxDepth, kMaxAttributes, false, xhtml);
    if (std::optional<HtmlDocument> document = parseWithin(guarded.changed ? guarded.html : input, budget)) {
        return read(std::move(*document));
    }
    guarded = HtmlNestingGuard::apply(input, kMaxDepth, kMaxAttributes, true, xhtml);
    if (std::optional<HtmlDocument> document = parseWithin(guarded.changed ? guarded.html : input, budget)) {
        return read(std::move(*document));
    }
    return read(std::move(*parseWithin(std::string_view(""), budget)));
}

std::optional<HtmlDocument> HtmlDocument::parseWithin(std::string_view html, size_t budget)
{
    GumboArena arena(budget);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &GumboArena::allocate;
    options.deallocator = &GumboArena::deallocate;
    options.userdata = &arena;
    options.max_errors = 0; // the parse errors are never read
    GumboOutput* output = nullptr;
    switch (htmlDocumentGumboParse(arena, &options, html, &output)) {
    case GumboArena::OverBudget:
        return std::nullopt;
    case GumboArena::OutOfMemory:
        throw std::bad_alloc();
    default:
        break;
    }

    // The tree is held to the parse's own budget: it never holds more than gumbo's tree of the
    // same page, which that budget allowed.
    auto nodes = std::make_unique<HtmlArena>(budget);
    HtmlNode* root = nodes->document();
    const GumboDocument& document = output->document->v.document;
    if (document.has_doctype) {
        root->appendChild(nodes->doctype(nodes->keep(QString::fromUtf8(document.name))));
    }
    struct Frame {
        const GumboVector* children;
        unsigned next;
        HtmlNode* target;
        int depth;
    };
    // Depth first with an explicit stack: a subtree is copied before the next sibling, so content
    // moved up from below the depth limit still lands in document order.
    std::vector<Frame> stack { { &output->document->v.document.children, 0, root, 0 } };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children->length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
        HtmlNode* copy = htmlDocumentCopyNode(*child, *nodes);
        if (!copy) {
            continue;
        }
        HtmlNode* target = frame.target;
        const int depth = frame.depth;
        HtmlNode* placed = target->appendChild(copy);
        if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) {
            const bool tooDeep = depth + 1 >= kMaxDepth;
            stack.push_back({ &child->v.element.children, 0, tooDeep ? target : placed, tooDeep ? depth : depth + 1 });
        }
    }
    // No gumbo_destroy_output: the arena frees the whole parse without walking it.
    return HtmlDocument(std::move(nodes), root, qsizetype(html.size()));
}

namespace {

HtmlNode* htmlDocumentChild(const HtmlNode* parent, QStringView name)
{
    if (parent) {
        for (HtmlNode* child : parent->children()) {
            if (child->is(name)) {
                return child;
            }
        }
    }
    return nullptr;
}

} // namespace

HtmlNode* HtmlDocument::documentElement() const
{
    return htmlDocumentChild(_root, u"html");
}

HtmlNode* HtmlDocument::head() const
{
    return htmlDocumentChild(documentElement(), u"head");
}

HtmlNode* HtmlDocument::body() const
{
    return htmlDocumentChild(documentElement(), u"body");
}

QString HtmlDocument::toHtml() const
{
    return HtmlSerializer::serialize(*_root);
}

} // namespace kestrine
