#include "core/html/html_xhtml_reader.h"

#include "core/html/html_arena.h"
#include "core/html/html_no_text.h"
#include "core/html/html_xhtml_builder.h"

#include <pugixml.hpp>

#include <new>
#include <optional>
#include <string>

namespace kestrine {

HtmlNode* HtmlXhtmlReader::read(HtmlArena& arena, std::string_view utf8, int maxDepth, int maxAttributes, size_t budget)
{
    // Controls and noncharacters are read as the HTML way reads them (html_no_text), everywhere on
    // the page.
    const std::optional<std::string> replaced = html_no_text::replaced(utf8);
    if (replaced) {
        utf8 = *replaced;
    }
    if (utf8.find('\0') != std::string_view::npos || utf8.size() > budget) {
        return nullptr;
    }
    // pugixml reads in place: the copy keeps the page's offsets.
    HtmlXmlMemory memory(budget - utf8.size());
    char* copy = memory.copy(utf8);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(copy, utf8.size() + 1,
        pugi::parse_pi | pugi::parse_comments | pugi::parse_cdata | pugi::parse_ws_pcdata | pugi::parse_eol
            | pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment,
        pugi::encoding_utf8);
    if (memory.outOfMemory()) {
        throw std::bad_alloc();
    }
    if (!parsed) {
        return nullptr;
    }
    return html_xhtml_builder::build(arena, document, utf8, maxDepth, maxAttributes);
}

} // namespace kestrine
