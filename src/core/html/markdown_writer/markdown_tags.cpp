#include "core/html/markdown_writer/markdown_tags.h"

#include "core/html/html_names.h"
#include "core/html/html_node.h"

#include <QStringList>

#include <array>
#include <vector>

namespace kestrine::markdown_writer {

namespace {

// An element's name packed into a number, six bits a character: the names the writer knows are at
// most ten lower-case letters and digits. 0 for a name that cannot be one of them.
quint64 mwTagKey(QStringView name)
{
    if (name.isEmpty() || name.size() > 10) {
        return 0;
    }
    quint64 key = 0;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        quint64 code = 0;
        if (u >= u'a' && u <= u'z') {
            code = u - u'a' + 1;
        } else if (u >= u'0' && u <= u'9') {
            code = u - u'0' + 27;
        } else {
            return 0;
        }
        key = key << 6 | code;
    }
    return key;
}

// The names the writer knows, by their keys: an open table of twice their number and more, looked
// up where a hash of the key points (an element's name is looked up for every element).
class MwTagTable final {
public:
    MwTagTable()
    {
        // What no browser shows: scripts, styles, templates, the head, the fallback text of frames
        // and embeds. A ruby's parentheses (rp) are shown: the reader lays a ruby out inline, as a
        // browser without ruby layout does, and "漢(kan)" reads better there than "漢kan".
        for (const char* hidden :
            { "script", "style", "template", "head", "title", "iframe", "noembed", "noframes", "datalist" }) {
            add(hidden, MwTag::Hidden);
        }
        for (const char* block : { "p", "div", "section", "article", "header", "footer", "main", "nav", "aside",
                 "address", "figure", "figcaption", "dl", "dt", "dd", "form", "fieldset", "legend", "details",
                 "summary", "dialog", "hgroup", "center", "search", "option", "optgroup", "body", "html" }) {
            add(block, MwTag::Block);
        }
        for (const char* list : { "ul", "ol", "menu", "dir" }) {
            add(list, MwTag::List);
        }
        for (const char* pre : { "pre", "listing", "xmp", "plaintext" }) {
            add(pre, MwTag::Preformatted);
        }
        for (const char* heading : { "h1", "h2", "h3", "h4", "h5", "h6" }) {
            add(heading, MwTag::Heading);
        }
        add("br", MwTag::Break);
        add("img", MwTag::Picture);
        add("b", MwTag::Strong);
        add("strong", MwTag::Strong);
        // What a browser sets in italics: emphasis, a citation, a variable, a term being defined.
        for (const char* italic : { "i", "em", "cite", "var", "dfn" }) {
            add(italic, MwTag::Emphasis);
        }
        add("a", MwTag::Link);
        // What a browser sets in a fixed-width face: code, teletype text, keys to press, a
        // program's output.
        for (const char* code : { "code", "tt", "kbd", "samp" }) {
            add(code, MwTag::Code);
        }
        add("li", MwTag::Item);
        add("blockquote", MwTag::Quote);
        add("table", MwTag::Table);
        add("tr", MwTag::Row);
        add("caption", MwTag::Row);
        add("td", MwTag::Cell);
        add("th", MwTag::Cell);
        add("hr", MwTag::Rule);
    }

    MwTag find(QStringView name) const
    {
        const quint64 key = mwTagKey(name);
        if (key == 0) {
            return MwTag::Transparent;
        }
        for (size_t at = slot(key);; at = (at + 1) % kSlots) {
            if (_keys[at] == key) {
                return _tags[at];
            }
            if (_keys[at] == 0) {
                return MwTag::Transparent;
            }
        }
    }

private:
    static constexpr size_t kSlots = 256;

    static size_t slot(quint64 key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 56) % kSlots; }

    void add(const char* name, MwTag tag)
    {
        const quint64 key = mwTagKey(QString::fromLatin1(name));
        size_t at = slot(key);
        while (_keys[at] != 0) {
            at = (at + 1) % kSlots;
        }
        _keys[at] = key;
        _tags[at] = tag;
    }

    std::array<quint64, kSlots> _keys {};
    std::array<MwTag, kSlots> _tags {};
};

} // namespace

MwTag mwTagOf(QStringView name)
{
    static const MwTagTable tags;
    return tags.find(name);
}

MwTag mwTagOf(const QString& name)
{
    // Most elements carry one of the names the parsers share, told at once by its number.
    static const std::vector<MwTag> known = [] {
        std::vector<MwTag> all;
        for (int tag = 0; tag < html_names::knownTagCount(); ++tag) {
            all.push_back(mwTagOf(QStringView(html_names::knownTagName(tag))));
        }
        return all;
    }();
    const int number = html_names::knownTagNumber(name);
    return number >= 0 && size_t(number) < known.size() ? known[size_t(number)] : mwTagOf(QStringView(name));
}

namespace {

// Whether a browser takes a child of an SVG switch for what it asks of it (its conditional
// attributes): an extension it renders (HTML and MathML, in a foreignObject), a language of the
// learner's (Chinese or English; "en" matches "en-GB"); a feature it asks for is no condition in a
// browser today.
bool mwSwitchBranchHolds(const HtmlNode& element)
{
    if (const HtmlAttribute* extensions = element.findAttribute(u"requiredExtensions")) {
        const QList<QStringView> all = extensions->value.split(u' ', Qt::SkipEmptyParts);
        if (all.isEmpty()) {
            return false;
        }
        for (const QStringView extension : all) {
            if (extension != u"http://www.w3.org/1999/xhtml" && extension != u"http://www.w3.org/1998/Math/MathML") {
                return false;
            }
        }
    }
    if (const HtmlAttribute* languages = element.findAttribute(u"systemLanguage")) {
        for (const QStringView language : languages->value.split(u',', Qt::SkipEmptyParts)) {
            const QStringView primary = language.trimmed().split(u'-').front();
            if (primary.compare(u"en", Qt::CaseInsensitive) == 0 || primary.compare(u"zh", Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
    return true;
}

} // namespace

bool mwIsOtherSwitchBranch(const HtmlNode& element)
{
    const HtmlNode* parent = element.parent();
    if (!parent || parent->elementNamespace() != HtmlNode::Namespace::Svg || parent->name() != u"switch") {
        return false;
    }
    if (!mwSwitchBranchHolds(element)) {
        return true;
    }
    // Shown when no element before it holds: looked back only as far as the nearest that does, so
    // a switch of many branches costs each of them its failing neighbours alone.
    for (const HtmlNode* before = element.previousSibling(); before; before = before->previousSibling()) {
        if (before->isElement() && mwSwitchBranchHolds(*before)) {
            return true;
        }
    }
    return false;
}

bool mwIsNeverShown(const HtmlNode& element)
{
    switch (element.elementNamespace()) {
    case HtmlNode::Namespace::Svg: {
        // SVG's never-rendered elements (its script, style and title are hidden by name); names as
        // the parsers give them, in SVG's own case.
        static const QStringList never { QStringLiteral("clipPath"), QStringLiteral("defs"), QStringLiteral("desc"),
            QStringLiteral("linearGradient"), QStringLiteral("marker"), QStringLiteral("mask"),
            QStringLiteral("metadata"), QStringLiteral("pattern"), QStringLiteral("radialGradient"),
            QStringLiteral("symbol") };
        return never.contains(element.name()) || mwIsOtherSwitchBranch(element);
    }
    case HtmlNode::Namespace::MathMl: {
        // MathML's style sheet: "semantics > :not(:first-child), maction > :not(:first-child)".
        const HtmlNode* parent = element.parent();
        if (!parent || parent->elementNamespace() != HtmlNode::Namespace::MathMl
            || (parent->name() != u"semantics" && parent->name() != u"maction")) {
            return false;
        }
        for (const HtmlNode* before = element.previousSibling(); before; before = before->previousSibling()) {
            if (before->isElement()) {
                return true;
            }
        }
        return false;
    }
    case HtmlNode::Namespace::Html:
        break;
    }
    // An EPUB switch's case: "case" in EPUB's namespace, whatever prefix the page binds to it.
    const QStringView name = element.name();
    const qsizetype colon = name.indexOf(u':');
    return (colon < 0 ? name : name.sliced(colon + 1)) == u"case" && element.inEpubNamespace();
}

namespace {

// What an element's style attribute declares of the two properties that hide its words: its
// display (none or another) and its visibility.
struct MwStyle {
    std::optional<bool> displayNone;
    std::optional<bool> visible;
};

QString mwLowerTrimmed(QStringView text)
{
    return text.trimmed().toString().toLower();
}

// Reads the declarations of a style attribute, its comments left out, each ended by a ";" outside
// quotes and brackets; a later declaration of a property replaces an earlier one, unless that one
// was important and the later is not.
MwStyle mwStyleOf(const HtmlNode& element)
{
    MwStyle style;
    const HtmlAttribute* attribute = element.findAttribute(u"style");
    if (!attribute || attribute->value.isEmpty()) {
        return style;
    }
    const QStringView text = attribute->value;
    bool displayImportant = false;
    bool visibilityImportant = false;
    const auto declare = [&](QStringView declaration) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0) {
            return;
        }
        const QString name = mwLowerTrimmed(declaration.first(colon));
        if (name != u"display" && name != u"visibility") {
            return;
        }
        QString value = mwLowerTrimmed(declaration.sliced(colon + 1));
        const qsizetype bang = value.indexOf(u'!');
        const bool important = bang >= 0 && value.sliced(bang + 1).trimmed() == u"important";
        if (bang >= 0) {
            value = value.first(bang).trimmed();
        }
        if (name == u"display") {
            if (!displayImportant || important) {
                style.displayNone = value == u"none";
                displayImportant = important;
            }
            return;
        }
        std::optional<bool> visible;
        if (value == u"hidden" || value == u"collapse") {
            visible = false;
        } else if (value == u"visible" || value == u"initial") {
            visible = true;
        }
        if (visible && (!visibilityImportant || important)) {
            style.visible = visible;
            visibilityImportant = important;
        }
    };
    QString declaration;
    QChar quote;
    int brackets = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quote.isNull() && c == u'/' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            const qsizetype end = text.indexOf(u"*/", i + 2);
            i = end < 0 ? text.size() : end + 1;
            continue;
        }
        if (!quote.isNull()) {
            if (c == u'\\' && i + 1 < text.size()) {
                declaration.append(c).append(text.at(++i));
                continue;
            }
            quote = c == quote ? QChar() : quote;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(') {
            ++brackets;
        } else if (c == u')' && brackets > 0) {
            --brackets;
        } else if (c == u';' && brackets == 0) {
            declare(declaration);
            declaration.clear();
            continue;
        }
        declaration.append(c);
    }
    declare(declaration);
    return style;
}

// The first number of a length, or of a list of them ("1.2em", "-3 0 4"); 0 when there is none.
double mwFirstLength(QStringView value)
{
    const QStringView trimmed = value.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size()
        && (trimmed.at(end).isDigit() || trimmed.at(end) == u'.' || trimmed.at(end) == u'-'
            || trimmed.at(end) == u'+')) {
        ++end;
    }
    bool ok = false;
    const double number = trimmed.first(end).toDouble(&ok);
    return ok ? number : 0;
}

// The y an SVG text or text span places its words at: its own, else (a span) the one the span before it
// or its parent places them at; a text without one places them at 0.
double mwSvgLineY(const HtmlNode& element, int depth = 0)
{
    if (const HtmlAttribute* y = element.findAttribute(u"y")) {
        return mwFirstLength(y->value);
    }
    // Only a few places are looked back at: a span is placed by its neighbours.
    if (element.name() != u"tspan" || depth > 1) {
        return 0;
    }
    const HtmlNode* before = element.previousSibling();
    while (before && !before->isElement()) {
        before = before->previousSibling();
    }
    if (before && before->name() == u"tspan" && before->findAttribute(u"y")) {
        return mwFirstLength(before->findAttribute(u"y")->value);
    }
    const HtmlNode* parent = element.parent();
    return parent && parent->isElement() ? mwSvgLineY(*parent, depth + 1) : 0;
}

} // namespace

bool mwIsHiddenByPage(const HtmlNode& element)
{
    const bool html = element.elementNamespace() == HtmlNode::Namespace::Html;
    const HtmlAttribute* hidden = html ? element.findAttribute(u"hidden") : nullptr;
    // What hides the element unless its style gives it a display of its own: the hidden
    // attribute, a dialog that is not open (the browser's own style), SVG's display attribute.
    bool hiddenUnlessStyled = hidden != nullptr || (html && element.is(u"dialog") && !element.findAttribute(u"open"));
    if (element.elementNamespace() == HtmlNode::Namespace::Svg) {
        const HtmlAttribute* display = element.findAttribute(u"display");
        hiddenUnlessStyled = display && display->value.trimmed().compare(u"none", Qt::CaseInsensitive) == 0;
    }
    if (!hiddenUnlessStyled && !element.findAttribute(u"style")) {
        return false;
    }
    // "until-found" hides the words until a search finds them, whatever the display.
    if (hidden && hidden->value.trimmed().compare(u"until-found", Qt::CaseInsensitive) == 0) {
        return true;
    }
    const MwStyle style = mwStyleOf(element);
    return style.displayNone.value_or(hiddenUnlessStyled);
}

bool mwStandsApart(const HtmlNode& element)
{
    switch (element.elementNamespace()) {
    case HtmlNode::Namespace::MathMl: {
        // The parts of a fraction, and a base and what is set under or over it or as a root's
        // index, stand apart on the page.
        const HtmlNode* parent = element.parent();
        if (!parent || parent->elementNamespace() != HtmlNode::Namespace::MathMl) {
            return false;
        }
        const QString& name = parent->name();
        return name == u"mfrac" || name == u"munder" || name == u"mover" || name == u"munderover" || name == u"mroot";
    }
    case HtmlNode::Namespace::Svg:
        return false;
    case HtmlNode::Namespace::Html:
        break;
    }
    if (element.is(u"rt")) {
        // A ruby's annotation without the parenthesis before it that a browser without ruby layout
        // shows: set over its base by one with, apart from it.
        const HtmlNode* before = element.previousSibling();
        while (before && !before->isElement()) {
            before = before->previousSibling();
        }
        return !before || !before->is(u"rp");
    }
    return mwIsScreenReaderText(element);
}

bool mwIsScreenReaderText(const HtmlNode& element)
{
    // The classes sites and their frameworks give such text (placed out of sight by a clip of
    // nothing), and the clip itself in a style attribute.
    static const QStringList classes { QStringLiteral("sr-only"), QStringLiteral("visually-hidden"),
        QStringLiteral("visuallyhidden"), QStringLiteral("screen-reader-text"), QStringLiteral("screen-reader-only"),
        QStringLiteral("element-invisible"), QStringLiteral("a11y-hidden"), QStringLiteral("u-visually-hidden"),
        QStringLiteral("hidden-visually"), QStringLiteral("assistive-text") };
    // Most elements have a class, and hardly any of these: a glance at the value comes first.
    const HtmlAttribute* names = element.findAttribute(u"class");
    const auto mayName = [](QStringView value) {
        return value.contains(u"sr-only") || value.contains(u"hidden") || value.contains(u"screen-reader")
            || value.contains(u"invisible") || value.contains(u"assistive");
    };
    if (names && mayName(names->value)) {
        for (const QStringView name : names->value.split(u' ', Qt::SkipEmptyParts)) {
            if (classes.contains(name)) {
                return true;
            }
        }
    }
    const HtmlAttribute* style = element.findAttribute(u"style");
    if (!style || !style->value.contains(u"clip", Qt::CaseInsensitive)) {
        return false;
    }
    QString compact = style->value.toString().toLower();
    compact.remove(u' ');
    return compact.contains(u"clip:rect(0") || compact.contains(u"clip:rect(1px,1px,1px,1px)")
        || compact.contains(u"clip-path:inset(50%)") || compact.contains(u"clip:rect(1px1px1px1px)");
}

std::optional<bool> mwVisibility(const HtmlNode& element)
{
    return mwStyleOf(element).visible;
}

MwTag mwTagOfElement(const HtmlNode& element)
{
    const MwTag tag = mwTagOf(element.name());
    if (tag != MwTag::Transparent || element.elementNamespace() != HtmlNode::Namespace::Svg) {
        return tag;
    }
    return element.name() == u"text" ? MwTag::Block : tag;
}

bool mwStartsSvgLine(const HtmlNode& element)
{
    if (element.elementNamespace() != HtmlNode::Namespace::Svg || element.name() != u"tspan") {
        return false;
    }
    if (const HtmlAttribute* dy = element.findAttribute(u"dy"); dy && mwFirstLength(dy->value) != 0) {
        return true;
    }
    const HtmlAttribute* y = element.findAttribute(u"y");
    if (!y) {
        return false;
    }
    // The line so far: where the span before it, else its parent, placed the words.
    const HtmlNode* before = element.previousSibling();
    while (before && !before->isElement()) {
        before = before->previousSibling();
    }
    const HtmlNode* placing = before && before->name() == u"tspan" ? before : element.parent();
    return !placing || !placing->isElement() || mwSvgLineY(*placing) != mwFirstLength(y->value);
}

// Whether an element of this kind stands among the words around it (rather than apart).
bool mwIsInline(MwTag tag)
{
    return tag == MwTag::Transparent || tag == MwTag::Strong || tag == MwTag::Emphasis || tag == MwTag::Link
        || tag == MwTag::Code || tag == MwTag::Picture;
}

bool mwHasClass(const HtmlNode& element, QStringView name)
{
    const HtmlAttribute* classes = element.findAttribute(u"class");
    if (!classes) {
        return false;
    }
    for (const QStringView token : classes->value.split(u' ', Qt::SkipEmptyParts)) {
        if (token == name) {
            return true;
        }
    }
    return false;
}

bool mwIsCodeParagraph(const HtmlNode& element)
{
    return element.is(u"p") && mwHasClass(element, u"code");
}

bool mwIsSvgPicture(const HtmlNode& element)
{
    return element.elementNamespace() == HtmlNode::Namespace::Svg && element.name() == u"image";
}

QString mwPictureAttribute(const HtmlNode& element)
{
    if (mwTagOf(element.name()) == MwTag::Picture) {
        return QStringLiteral("src");
    }
    if (!mwIsSvgPicture(element)) {
        return {};
    }
    if (!element.findAttribute(u"href") && element.findAttribute(u"xlink:href")) {
        return QStringLiteral("xlink:href");
    }
    return QStringLiteral("href");
}

} // namespace kestrine::markdown_writer
