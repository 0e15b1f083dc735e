/*
 * Renders, paints and walks markdown documents for the tests. A test reads the note, has it
 * rendered and settled, and then inspects the result fragment by fragment. Formulas may arrive
 * after renderDocument returns, announced by the document's MarkdownLiveUpdates, so settling runs
 * the event loop.
 */
#include "markdown/markdown_fixture.h"

#include "shared/markdown/markdown_live_updates.h"

#include "support/test_environment.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kestrine::test {

QString markdownFixture()
{
    QFile file(sourceFile(QStringLiteral("tests/markdown/fixture_note.md")));
    if (!file.open(QIODevice::ReadOnly)) {
        // Non-fatal, since gtest's fatal macros need a void function; the caller goes on with an
        // empty note.
        ADD_FAILURE() << "fixture missing";
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void renderSettled(const MarkdownRenderer& renderer, QTextDocument& document, const QString& markdown)
{
    renderer.renderDocument(document, markdown);
    if (!markdownDocumentPending(document)) {
        return;
    }
    auto* updates = MarkdownLiveUpdates::of(&document);
    QSignalSpy updated(updates, &MarkdownLiveUpdates::updated);
    // One signal need not clear every placeholder, so the document is asked again after each; 60 s
    // bounds each wait, not the whole.
    while (markdownDocumentPending(document)) {
        if (!updated.wait(60000)) {
            ADD_FAILURE() << "formulas never arrived";
            return;
        }
    }
}

void paintDocument(QTextDocument& document, int width)
{
    document.setTextWidth(width);
    // At least 1, as an image of no height is null and could not be painted on.
    const int height = int(qBound(1.0, document.size().height(), 4000.0));
    QImage page(width, height, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    QPainter painter(&page);
    document.drawContents(&painter, QRectF(0, 0, width, height));
}

void forEachFragment(const QTextDocument& document, const std::function<void(const QTextFragment&)>& visit)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            visit(it.fragment());
        }
    }
}

QStringList fragmentStrings(const QTextDocument& document, int property)
{
    QStringList strings;
    forEachFragment(document, [&](const QTextFragment& fragment) {
        const QString value = fragment.charFormat().stringProperty(property);
        if (!value.isEmpty()) {
            strings.append(value);
        }
    });
    return strings;
}

} // namespace kestrine::test
