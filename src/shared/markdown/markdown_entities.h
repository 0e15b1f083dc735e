#pragma once

#include <QString>

namespace kestrine {

// The character of an HTML entity reference as md4c hands it over ("&amp;", "&#169;", "&#x1F600;").
// Numeric references and every named reference of HTML5 are decoded; an unknown name stays as
// written, and a number outside Unicode (or a surrogate, or zero) becomes U+FFFD, as HTML does.
QString decodeMarkdownEntity(const QString& entity);

} // namespace kestrine
