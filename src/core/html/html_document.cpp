#include "core/html/html_document.h"

#include "core/html/html_nesting_guard.h"
#include "core/html/html_serializer.h"

#include <gumbo.h>

#include <csetjmp>
#include <cstdlib>
#include <new>

namespace kestrine {

namespace {

// Gumbo frees its tree recursively, which a deeply nested file turns into a stack overflow. Every
// block it allocates is linked here instead, and the whole parse is freed in one flat sweep. The
// arena also keeps the parse within a memory budget: an allocation past it abandons the parse.
class GumboArena final {
public:
    explicit GumboArena(size_t budget)
        : _budget(budget)
    {
        _head.prev = _head.next = &_head;
    }
    ~GumboArena()
    {
        Block* block = _head.next;
        while (block != &_head) {
            Block* next = block->next;
            std::free(block);
            block = next;
        }
    }
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    // Where an allocation past the budget jumps back to (set by htmlDocumentGumboParse).
    std::jmp_buf overBudget {};

    static void* allocate(void* userdata, size_t size)
    {
        auto* arena = static_cast<GumboArena*>(userdata);
        if (size > arena->_budget - arena->_live) {
            // Only gumbo's C frames lie between here and the setjmp: nothing is left undone.
            std::longjmp(arena->overBudget, 1);
        }
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block) {
            throw std::bad_alloc();
        }
        arena->_live += size;
        block->size = size;
        block->prev = &arena->_head;
        block->next = arena->_head.next;
        arena->_head.next->prev = block;
        arena->_head.next = block;
        return block + 1;
    }

    static void deallocate(void* userdata, void* pointer)
    {
        if (!pointer) {
            return;
        }
        Block* block = static_cast<Block*>(pointer) - 1;
        static_cast<GumboArena*>(userdata)->_live -= block->size;
        block->prev->next = block->next;
        block->next->prev = block->prev;
        std::free(block);
    }

private:
    // Four words keep the payload at malloc's 16-byte alignment.
    struct Block {
        Block* prev;
        Block* next;
        size_t size;
        size_t unused;
    };
    Block _head {};
    const size_t _budget;
    size_t _live = 0;
};

// Gumbo's parse, or false when it was abandoned over the arena's budget. Nothing here may need
// destroying when the arena jumps back.
bool htmlDocumentGumboParse(GumboArena& arena, const GumboOptions* options, std::string_view html, GumboOutput** output)
{
    if (setjmp(arena.overBudget) != 0) {
        return false;
    }
    *output = gumbo_parse_with_options(options, html.data(), html.size());
    return true;
}

QString htmlDocumentString(const char* data, size_t length)
{
    return QString::fromUtf8(data, qsizetype(length));
}

QString htmlDocumentElementName(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN && element.tag_namespace == GUMBO_NAMESPACE_HTML) {
        return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
    }
    GumboStringPiece piece = element.original_tag;
    if (piece.data && piece.length > 0) {
        gumbo_tag_from_original_text(&piece);
        if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
            if (const char* svgName = gumbo_normalize_svg_tagname(&piece)) {
                return QString::fromLatin1(svgName);
            }
        }
        return htmlDocumentString(piece.data, piece.length).toLower();
    }
    return QString::fromLatin1(gumbo_normalized_tagname(element.tag));
}

std::unique_ptr<HtmlNode> htmlDocumentCopyNode(const GumboNode& node)
{
    switch (node.type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node.v.element;
        auto copy = std::make_unique<HtmlNode>(HtmlNode::Kind::Element, htmlDocumentElementName(element));
        copy->setElementNamespace(element.tag_namespace == GUMBO_NAMESPACE_SVG ? HtmlNode::Namespace::Svg
                : element.tag_namespace == GUMBO_NAMESPACE_MATHML              ? HtmlNode::Namespace::MathMl
                                                                               : HtmlNode::Namespace::Html);
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* a = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const QString name = QString::fromUtf8(a->name);
            if (!copy->attribute(name)) {
                copy->setAttribute(name, QString::fromUtf8(a->value));
            }
        }
        return copy;
    }
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        return std::make_unique<HtmlNode>(HtmlNode::Kind::Text, QString::fromUtf8(node.v.text.text));
    case GUMBO_NODE_COMMENT:
        return std::make_unique<HtmlNode>(HtmlNode::Kind::Comment, QString::fromUtf8(node.v.text.text));
    case GUMBO_NODE_DOCUMENT:
        break;
    }
    return {};
}

} // namespace

HtmlDocument HtmlDocument::parse(const QString& html)
{
    return parseUtf8(html.toUtf8());
}

HtmlDocument HtmlDocument::parseUtf8(QByteArrayView utf8)
{
    const std::string_view input(utf8.data(), size_t(utf8.size()));
    const size_t budget = kParseMemoryBase + kParseMemoryPerByte * input.size();
    HtmlNestingGuard::Result guarded = HtmlNestingGuard::apply(input, kMaxDepth, kMaxAttributes);
    if (std::optional<HtmlDocument> document = parseWithin(guarded.changed ? guarded.html : input, budget)) {
        return std::move(*document);
    }
    guarded = HtmlNestingGuard::apply(input, kMaxDepth, kMaxAttributes, true);
    if (std::optional<HtmlDocument> document = parseWithin(guarded.changed ? guarded.html : input, budget)) {
        return std::move(*document);
    }
    return std::move(*parseWithin(std::string_view(""), budget));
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
    if (!htmlDocumentGumboParse(arena, &options, html, &output)) {
        return std::nullopt;
    }

    auto root = std::make_unique<HtmlNode>(HtmlNode::Kind::Document, QString());
    const GumboDocument& document = output->document->v.document;
    if (document.has_doctype) {
        root->appendChild(std::make_unique<HtmlNode>(HtmlNode::Kind::Doctype, QString::fromUtf8(document.name)));
    }
    struct Frame {
        const GumboVector* children;
        unsigned next;
        HtmlNode* target;
        int depth;
    };
    // Depth first with an explicit stack: a subtree is copied before the next sibling, so content
    // moved up from below the depth limit still lands in document order.
    std::vector<Frame> stack { { &output->document->v.document.children, 0, root.get(), 0 } };
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children->length) {
            stack.pop_back();
            continue;
        }
        const auto* child = static_cast<const GumboNode*>(frame.children->data[frame.next++]);
        std::unique_ptr<HtmlNode> copy = htmlDocumentCopyNode(*child);
        if (!copy) {
            continue;
        }
        HtmlNode* target = frame.target;
        const int depth = frame.depth;
        HtmlNode* placed = target->appendChild(std::move(copy));
        if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE) {
            const bool tooDeep = depth + 1 >= kMaxDepth;
            stack.push_back({ &child->v.element.children, 0, tooDeep ? target : placed, tooDeep ? depth : depth + 1 });
        }
    }
    // No gumbo_destroy_output: the arena frees the whole parse without walking it.
    return HtmlDocument(std::move(root));
}

namespace {

HtmlNode* htmlDocumentChild(const HtmlNode* parent, QStringView name)
{
    if (parent) {
        for (const auto& child : parent->children()) {
            if (child->is(name)) {
                return child.get();
            }
        }
    }
    return nullptr;
}

} // namespace

HtmlNode* HtmlDocument::documentElement() const
{
    return htmlDocumentChild(_root.get(), u"html");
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
