#include "features/books/domain/book_reader_text.h"

#include "core/text/encoding.h"
#include "core/text/text_util.h"

#include <QRegularExpression>

namespace kestrine::book_reader {

namespace {

// The start of a line as an ECMAScript multi-line "^" finds it: the start of the text or after any
// of the four line terminators.
#define BOOK_READER_LINE_START "(?:^|(?<=[\\n\\r\\x{2028}\\x{2029}]))"

QRegularExpression bookReaderPattern(const QString& pattern)
{
    return QRegularExpression(pattern.arg(QLatin1String(text::kWhitespaceClass)));
}

bool bookReaderIsWeb(const QString& address)
{
    return address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"));
}

QString bookReaderScheme(const QString& address)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch match = scheme.match(address);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

} // namespace

QString speechText(const QString& markdown)
{
    static const QRegularExpression fences(QStringLiteral("```[\\s\\S]*?```"));
    // A backtick escaped with a backslash opens no code.
    static const QRegularExpression inlineCode(QStringLiteral("(?<!\\\\)`[^`]*`"));
    static const QRegularExpression headings = bookReaderPattern(QStringLiteral(BOOK_READER_LINE_START "#{1,6}%1+"));
    static const QRegularExpression bullets = bookReaderPattern(QStringLiteral(BOOK_READER_LINE_START "%1*[\\-*+]%1+"));
    static const QRegularExpression numbers
        = bookReaderPattern(QStringLiteral(BOOK_READER_LINE_START "%1*[0-9]+\\.%1+"));
    static const QRegularExpression images(QStringLiteral("!\\[[^\\]]*\\]\\([^)]*\\)"));
    static const QRegularExpression links(QStringLiteral("\\[([^\\]]*)\\]\\([^)]*\\)"));
    static const QRegularExpression emphasis(QStringLiteral("[*_~]"));
    static const QRegularExpression blankRuns(QStringLiteral("\\n{3,}"));
    // An escaped character and a hard break (a backslash before the line's end), as a chapter made
    // from a page writes its text.
    static const QRegularExpression escapes(QStringLiteral("\\\\([!-/:-@\\[-`{-~\\n])"));

    QString code = markdown;
    code.replace(fences, QStringLiteral(" "));
    code.replace(inlineCode, QStringLiteral(" "));
    // Line starts that are markdown go before the escapes are read: an escaped one (a year that
    // starts a paragraph, a "#" the page wrote) is the page's own text and is spoken.
    code.replace(headings, QString());
    code.replace(bullets, QString());
    code.replace(numbers, QString());
    QString out;
    out.reserve(code.size());
    qsizetype from = 0;
    for (auto it = escapes.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(code).mid(from, match.capturedStart() - from);
        // Marks and backticks, escaped or not, are not spoken.
        const QChar escaped = code.at(match.capturedStart(1));
        if (escaped != u'*' && escaped != u'_' && escaped != u'~' && escaped != u'`') {
            out += escaped;
        }
        from = match.capturedEnd();
    }
    out += QStringView(code).mid(from);
    out.replace(images, QStringLiteral(" "));
    out.replace(links, QStringLiteral("\\1"));
    out.replace(emphasis, QString());
    out.replace(blankRuns, QStringLiteral("\n\n"));
    return text::trim(out);
}

ImageSource imageSource(const QString& address, const QUrl& serviceOrigin)
{
    const QString scheme = bookReaderScheme(address);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        return { .kind = ImageSource::Kind::Web, .webUrl = address };
    }
    // A malformed escape names no file; the service is asked instead.
    static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    if (address.contains(badEscape)) {
        return { .serverUrl = serverImageUrl(address, serviceOrigin) };
    }
    const QUrl url(address);
    const QString path = scheme == QLatin1String("file") ? url.toLocalFile() : url.path(QUrl::FullyEncoded);
    ImageSource source { .serverUrl = serverImageUrl(address, serviceOrigin) };
    if (!path.isEmpty()) {
        // Bytes that are not UTF-8 name no file either.
        if (const std::optional<QString> decoded = text::percentDecode(path); decoded && !decoded->isEmpty()) {
            source.kind = ImageSource::Kind::LocalOrServer;
            source.localPath = *decoded;
        }
    }
    return source;
}

QString serverImageUrl(const QString& address, const QUrl& serviceOrigin)
{
    if (bookReaderIsWeb(address)) {
        return address;
    }
    QString path = bookReaderScheme(address) == QLatin1String("file") ? QUrl(address).toLocalFile() : address;
    if (path.isEmpty()) {
        return address;
    }
    if (!path.startsWith(QLatin1Char('/'))) {
        path.prepend(QLatin1Char('/'));
    }
    return serviceOrigin.toString(QUrl::FullyEncoded) + path;
}

qint64 readingMinutes(qint64 startMs, qint64 nowMs)
{
    return nowMs > startMs ? (nowMs - startMs) / 60000 : 0;
}

} // namespace kestrine::book_reader
