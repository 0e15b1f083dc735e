/*
 * Puts typeset formulas and highlighted code into a document at a cursor. A formula becomes either
 * error-coloured text or a single object character whose format names an image resource kept in
 * the document. Code is split at the bounds of its highlighted runs, and each piece goes through
 * insertMarkdownText, whose continuation counts are added up.
 */
#include "shared/markdown/markdown_inserts.h"

#include "shared/markdown/markdown_formats.h"
#include "shared/markdown/markdown_long_text.h"
#include "shared/markdown/markdown_math_object.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace kestrine {

void insertMathPicture(QTextCursor& cursor, const MathPicture& picture, const QTextCharFormat& base,
    const QString& source, const QString& key)
{
    // Tested before isError(), because here the source is the visible text and the error its
    // tooltip; below it is the other way round.
    if (picture.asSource) {
        cursor.insertText(source, MarkdownFormats::mathError(base, picture.error));
        return;
    }
    if (picture.isError()) {
        cursor.insertText(picture.error, MarkdownFormats::mathError(base, source));
        return;
    }
    // One resource per look of a formula; repeated formulas share it.
    const QString name = QStringLiteral("kestrine-math:%1").arg(qHash(key), 0, 16);
    QTextDocument* document = cursor.document();
    if (!document->resource(QTextDocument::ImageResource, QUrl(name)).isValid()) {
        document->addResource(QTextDocument::ImageResource, QUrl(name), picture.image);
    }
    // The object type needs its handler on this document's layout before the character is drawn.
    MarkdownMathObject::registerOn(document);
    QTextCharFormat format = base;
    format.setObjectType(MarkdownMathObject::kObjectType);
    format.setProperty(QTextFormat::ImageName, name);
    const QSizeF size = picture.image.deviceIndependentSize();
    format.setProperty(QTextFormat::ImageWidth, size.width());
    format.setProperty(QTextFormat::ImageHeight, size.height());
    format.setProperty(kMarkdownMathBaselineProperty, picture.baseline);
    // "Middle" makes Qt reserve the formula's ascent and depth in the line (the picture is padded for
    // it); the object itself draws on the baseline.
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    format.setProperty(kMarkdownSourceProperty, source);
    // The base may be the format of the placeholder being replaced; its request key and serial
    // must not stay on the finished formula.
    format.clearProperty(kMarkdownMathKeyProperty);
    format.clearProperty(kMarkdownMathSerialProperty);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

int insertCodeText(QTextCursor& cursor, const QString& code, const QTextCharFormat& base, const QList<CodeRun>& runs)
{
    int continued = 0;
    int position = 0;
    for (const CodeRun& run : runs) {
        // Runs must come in ascending order. One that overlaps an earlier run or passes the end is
        // skipped, yet its text is not lost: with 10 characters and runs 0–4 and 2–6, the second
        // is dropped and 4–10 goes in as base text.
        if (run.start < position || run.start + run.length > code.size()) {
            continue;
        }
        if (run.start > position) {
            continued += insertMarkdownText(cursor, QStringView(code).sliced(position, run.start - position), base);
        }
        QTextCharFormat format = base;
        format.merge(MarkdownFormats::codeRun(run.scope));
        continued += insertMarkdownText(cursor, QStringView(code).sliced(run.start, run.length), format);
        position = run.start + run.length;
    }
    if (position < code.size()) {
        continued += insertMarkdownText(cursor, QStringView(code).sliced(position), base);
    }
    return continued;
}

} // namespace kestrine
