#include "shared/markdown/markdown_inserts.h"

#include "shared/markdown/markdown_formats.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace kestrine {

void insertMathPicture(QTextCursor& cursor, const MathPicture& picture, const QTextCharFormat& base,
    const QString& source, const QString& key)
{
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
    QTextImageFormat format;
    format.merge(base);
    format.setName(name);
    const QSizeF size = picture.image.deviceIndependentSize();
    format.setWidth(size.width());
    format.setHeight(size.height());
    // Qt centres a "middle" object on half the font's x-height; the picture is padded for that.
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    format.setProperty(kMarkdownSourceProperty, source);
    format.clearProperty(kMarkdownMathKeyProperty);
    format.clearProperty(kMarkdownMathSerialProperty);
    cursor.insertImage(format);
}

void insertCodeText(QTextCursor& cursor, const QString& code, const QTextCharFormat& base, const QList<CodeRun>& runs)
{
    int position = 0;
    for (const CodeRun& run : runs) {
        if (run.start < position || run.start + run.length > code.size()) {
            continue;
        }
        if (run.start > position) {
            cursor.insertText(code.mid(position, run.start - position), base);
        }
        QTextCharFormat format = base;
        format.merge(MarkdownFormats::codeRun(run.scope));
        cursor.insertText(code.mid(run.start, run.length), format);
        position = run.start + run.length;
    }
    if (position < code.size()) {
        cursor.insertText(code.mid(position), base);
    }
}

} // namespace kestrine
