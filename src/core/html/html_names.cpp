/*
 * Settles the names that elements and attributes take in the tree, and ties HTML tag names to
 * gumbo's tag numbers. One array, filled on first use and unchanged afterwards, holds a name for
 * each number: elementName copies from it through knownTagName, while knownTagNumber goes back
 * from a name to its number by the name's address. Attribute names go through two fixed tables
 * instead, without allocating a new string.
 */
#include "core/html/html_names.h"

#include <gumbo.h>

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

namespace kestrine::html_names {

// The names of the tags gumbo knows, made once: copies share them, where a name made for each
// element would cost an allocation each.
namespace {

const std::vector<QString>& namesKnownTags()
{
    // The array must not grow or be reordered once built: knownTagName hands out references into
    // it, and knownTagNumber relies on their addresses.
    static const std::vector<QString> names = [] {
        std::vector<QString> all;
        // The bound is inclusive, so a name's index equals its tag number and GUMBO_TAG_LAST has a
        // slot too.
        for (int known = 0; known <= GUMBO_TAG_LAST; ++known) {
            all.push_back(QString::fromLatin1(gumbo_normalized_tagname(GumboTag(known))));
        }
        return all;
    }();
    return names;
}

} // namespace

const QString& knownTagName(int tag)
{
    // A number out of range gets the first or last slot rather than reading outside the array: -5
    // is taken as 0.
    return namesKnownTags()[size_t(std::clamp<int>(tag, 0, GUMBO_TAG_LAST))];
}

int knownTagCount()
{
    return GUMBO_TAG_LAST + 1;
}

// Pass the reference knownTagName returned, or one bound to it. A QString copied from it, such as
// elementName's result, shares the characters but has its own address, so it gives -1.
int knownTagNumber(const QString& name)
{
    // The names live in one array for the life of the process, so an address in it is one of them.
    const std::vector<QString>& names = namesKnownTags();
    // std::less orders pointers even when they point into different objects, where a plain <
    // promises no meaningful result.
    if (std::less<>()(&name, names.data()) || !std::less<>()(&name, names.data() + names.size())) {
        return -1;
    }
    return int(&name - names.data());
}

QString elementName(std::string_view written, HtmlNode::Namespace ns)
{
    if (written.empty()) {
        return {};
    }
    // An SVG "title" skips this lookup even though HTML has a tag of that name, so it does not
    // take the shared name.
    if (ns == HtmlNode::Namespace::Html) {
        const GumboTag tag = gumbo_tagn_enum(written.data(), unsigned(written.size()));
        if (tag != GUMBO_TAG_UNKNOWN) {
            return knownTagName(tag);
        }
    }
    if (ns == HtmlNode::Namespace::Svg) {
        const GumboStringPiece piece { written.data(), written.size() };
        // Null means gumbo has no special spelling for the name, as with "circle", which then
        // falls through to plain lower case.
        if (const char* svgName = gumbo_normalize_svg_tagname(&piece)) {
            return QString::fromLatin1(svgName);
        }
    }
    return QString::fromUtf8(written.data(), qsizetype(written.size())).toLower();
}

// The result views either a literal or the caller's own characters, so it must not outlive the
// buffer behind `lower`. Matching is exact, hence the need for lower case.
std::string_view foreignAttributeName(std::string_view lower, HtmlNode::Namespace ns)
{
    using Names = std::unordered_map<std::string_view, std::string_view>;
    static const Names foreign { { "xlink:actuate", "actuate" }, { "xlink:arcrole", "arcrole" },
        { "xlink:href", "href" }, { "xlink:role", "role" }, { "xlink:show", "show" }, { "xlink:title", "title" },
        { "xlink:type", "type" }, { "xml:base", "base" }, { "xml:lang", "lang" }, { "xml:space", "space" },
        { "xmlns:xlink", "xlink" } };
    static const Names svg { { "attributename", "attributeName" }, { "attributetype", "attributeType" },
        { "basefrequency", "baseFrequency" }, { "baseprofile", "baseProfile" }, { "calcmode", "calcMode" },
        { "clippathunits", "clipPathUnits" }, { "diffuseconstant", "diffuseConstant" }, { "edgemode", "edgeMode" },
        { "filterunits", "filterUnits" }, { "glyphref", "glyphRef" }, { "gradienttransform", "gradientTransform" },
        { "gradientunits", "gradientUnits" }, { "kernelmatrix", "kernelMatrix" },
        { "kernelunitlength", "kernelUnitLength" }, { "keypoints", "keyPoints" }, { "keysplines", "keySplines" },
        { "keytimes", "keyTimes" }, { "lengthadjust", "lengthAdjust" }, { "limitingconeangle", "limitingConeAngle" },
        { "markerheight", "markerHeight" }, { "markerunits", "markerUnits" }, { "markerwidth", "markerWidth" },
        { "maskcontentunits", "maskContentUnits" }, { "maskunits", "maskUnits" }, { "numoctaves", "numOctaves" },
        { "pathlength", "pathLength" }, { "patterncontentunits", "patternContentUnits" },
        { "patterntransform", "patternTransform" }, { "patternunits", "patternUnits" }, { "pointsatx", "pointsAtX" },
        { "pointsaty", "pointsAtY" }, { "pointsatz", "pointsAtZ" }, { "preservealpha", "preserveAlpha" },
        { "preserveaspectratio", "preserveAspectRatio" }, { "primitiveunits", "primitiveUnits" }, { "refx", "refX" },
        { "refy", "refY" }, { "repeatcount", "repeatCount" }, { "repeatdur", "repeatDur" },
        { "requiredextensions", "requiredExtensions" }, { "requiredfeatures", "requiredFeatures" },
        { "specularconstant", "specularConstant" }, { "specularexponent", "specularExponent" },
        { "spreadmethod", "spreadMethod" }, { "startoffset", "startOffset" }, { "stddeviation", "stdDeviation" },
        { "stitchtiles", "stitchTiles" }, { "surfacescale", "surfaceScale" }, { "systemlanguage", "systemLanguage" },
        { "tablevalues", "tableValues" }, { "targetx", "targetX" }, { "targety", "targetY" },
        { "textlength", "textLength" }, { "viewbox", "viewBox" }, { "viewtarget", "viewTarget" },
        { "xchannelselector", "xChannelSelector" }, { "ychannelselector", "yChannelSelector" },
        { "zoomandpan", "zoomAndPan" } };
    if (ns == HtmlNode::Namespace::Svg) {
        if (const auto found = svg.find(lower); found != svg.end()) {
            return found->second;
        }
    } else if (ns == HtmlNode::Namespace::MathMl && lower == "definitionurl") {
        return "definitionURL";
    }
    // An SVG name missing from its own table comes here too: "viewbox" has already returned
    // "viewBox", while "xlink:href" becomes "href". An element with both "href" and "xlink:href"
    // thus gets the same name twice, which the caller has to expect. The namespace is not checked
    // here, so HTML attributes should not be passed in.
    if (const auto found = foreign.find(lower); found != foreign.end()) {
        return found->second;
    }
    return lower;
}

} // namespace kestrine::html_names
