#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrine {
class TextWork;
}

namespace kestrine::html_declared_entities {

// The entities an XHTML page declares in its doctype's internal subset, read as an XML reader reads
// them, before either of the page's parsers sees it: every reference to one, in text and in
// attribute values, is its replacement text (markup in it is markup, references in it are read in
// turn), and the internal subset itself is left out of the doctype (HTML's parser ends a doctype at
// its first ">", and showed the rest of the subset as text). An entity whose text lies outside the
// page (SYSTEM or PUBLIC) is never fetched: its references are nothing, as with a reader that reads
// no external entities. Parameter entities are not read; like such a reader, the declarations after
// a reference to one are then not read either.
//
// Bounds, so that what comes out grows at most linearly with the page: at most kMaxDeclarations
// entity declarations are read (later ones bind nothing), references nest at most kMaxNesting deep
// in replacement texts, and the references expanded add at most kGrowthPerByte bytes per byte of
// the page plus kGrowthBase, each reference counted as its name's bytes and at least kReferenceCost
// (so that entities expanding to nothing, and long names looked up again, cost their work too). A reference that would
// pass the bound, and every one after it, is left as written; so is one to an entity that is being expanded (an entity
// that holds itself).
inline constexpr size_t kMaxDeclarations = 1024;
inline constexpr int kMaxNesting = 16;
inline constexpr size_t kGrowthPerByte = 1;
inline constexpr size_t kGrowthBase = size_t(64) << 10;
inline constexpr size_t kReferenceCost = 16;

// The page with its declared entities expanded and its internal subset left out; none when its
// doctype has no internal subset (the page stays as it is). A byte order mark at its start stays.
//
// Its work grows linearly with the page: each byte of the page and of what the references add is
// gone over a few times, counted into `work` when given, whose stop ends it (TextWork::Stopped).
std::optional<std::string> expand(std::string_view page, TextWork* work = nullptr);

// Whether the page's doctype has an internal subset: whether expand makes a page of it.
bool declares(std::string_view page);
// The most bytes expand makes of a page of `pageBytes` bytes, for a caller that weighs the
// expanded page before it is made.
constexpr size_t expandedBound(size_t pageBytes)
{
    return pageBytes + kGrowthPerByte * pageBytes + kGrowthBase + 1;
}

} // namespace kestrine::html_declared_entities
