/*
 * Swaps fixed passages of the core.js text for others by exact string search. A table pairs each
 * passage with its substitute, and the function applies the entries in turn to its own copy of the
 * text, so a throw leaves the caller with no half-changed script. The entries belong together: the
 * new constructor no longer links the attribute objects by prototype, so both getters have to fall
 * back to the defaults themselves.
 */
#include "mathjax_patch.h"

#include <stdexcept>

namespace kestrine {

namespace {

struct MathJaxReplacement {
    // Only names the entry in the exception text.
    const char* what;
    QLatin1StringView from;
    QLatin1StringView to;
};

// Pieces of the minified Attributes class of core.js 3.2.2 (`e` is the module's exports, holding
// INHERIT). `t` in the replacements is the attribute name, as in the original.
const MathJaxReplacement kMathJaxReplacements[] = {
    { "Attributes constructor",
        QLatin1StringView("this.global=e,this.defaults=Object.create(e),this.inherited=Object.create(this.defaults),"
                          "this.attributes=Object.create(this.inherited),Object.assign(this.defaults,t)"),
        QLatin1StringView("this.global=e,this.defaults=Object.assign(Object.create(e),t),this.inherited={},"
                          "this.attributes={}") },
    { "Attributes.get",
        QLatin1StringView(
            "t.prototype.get=function(t){var r=this.attributes[t];return r===e.INHERIT&&(r=this.global[t]),r}"),
        QLatin1StringView("t.prototype.get=function(t){var o=Object.prototype.hasOwnProperty,"
                          "r=o.call(this.attributes,t)?this.attributes[t]:o.call(this.inherited,t)?this.inherited[t]:"
                          "this.defaults[t];return r===e.INHERIT&&(r=this.global[t]),r}") },
    { "Attributes.getInherited", QLatin1StringView("t.prototype.getInherited=function(t){return this.inherited[t]}"),
        QLatin1StringView("t.prototype.getInherited=function(t){return Object.prototype.hasOwnProperty.call("
                          "this.inherited,t)?this.inherited[t]:this.defaults[t]}") },
};

} // namespace

QString patchMathJaxCore(QString source)
{
    for (const MathJaxReplacement& replacement : kMathJaxReplacements) {
        const qsizetype at = source.indexOf(replacement.from);
        // The second search starts one past the first hit, so an overlapping repeat counts too.
        if (at < 0 || source.indexOf(replacement.from, at + 1) >= 0) {
            throw std::runtime_error(
                std::string("MathJax core.js does not match the pinned 3.2.2 where it is patched: ")
                + replacement.what);
        }
        // The length may change here; no position outlives its entry, as the next one searches the
        // changed text anew.
        source.replace(at, replacement.from.size(), replacement.to);
    }
    return source;
}

} // namespace kestrine
