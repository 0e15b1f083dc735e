#pragma once

#include "shared/markdown/markdown_renderer.h"

#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <functional>

namespace kestrine::test {

// The fixture note of the renderer tests (headings, a table, a task list, code in three languages,
// math, raw HTML, links of several schemes).
QString markdownFixture();

// Renders and waits (on the typesetter's signals) until no formula placeholder is left.
void renderSettled(const MarkdownRenderer& renderer, QTextDocument& document, const QString& markdown);

// Lays the document out at the width and paints it, its first 4 000 pixels at the most.
void paintDocument(QTextDocument& document, int width);

// Calls `visit` for every fragment of the document, in order.
void forEachFragment(const QTextDocument& document, const std::function<void(const QTextFragment&)>& visit);

// The string property `property` of each fragment that has it, in order.
QStringList fragmentStrings(const QTextDocument& document, int property);

} // namespace kestrine::test
