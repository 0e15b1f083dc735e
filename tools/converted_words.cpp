// Checks the HTML imports' words on real pages: every HTML page given (folders are searched for
// *.html and *.htm; without paths, the manuals installed under /usr/share/doc) is converted by the
// book converter and by the web import's extraction and writer, rendered by the application's
// renderer, and its words compared with the words a browser shows (tests/support/page_words).
// Prints each page whose words changed, how and where, and the figures:
//   QT_QPA_PLATFORM=offscreen build/bin/converted_words [--book] [--web] [--markdown DIR] [PATH...]
// --book or --web checks one converter only; --markdown writes each changed page's markdown there;
// --show prints each changed page's markdown and the lines the reader shows of it.
#include "support/page_words.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>

#include <algorithm>
#include <cstdio>
#include <exception>

using namespace kestrine;

namespace {

QStringList pagesUnder(const QString& path)
{
    const QFileInfo info(path);
    if (info.isFile()) {
        return { info.absoluteFilePath() };
    }
    QStringList pages;
    QDirIterator it(path, { QStringLiteral("*.html"), QStringLiteral("*.htm") }, QDir::Files,
        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        pages.append(it.next());
    }
    return pages;
}

// The page's text: UTF-8 when it is, else Latin-1 (older manuals).
QString pageText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("book"), QStringLiteral("Check the book converter only.") });
    parser.addOption({ QStringLiteral("web"), QStringLiteral("Check the web writer only.") });
    parser.addOption({ QStringLiteral("markdown"), QStringLiteral("Write each changed page's markdown into DIR."),
        QStringLiteral("dir") });
    parser.addOption(
        { QStringLiteral("show"), QStringLiteral("Print each changed page's markdown and reader lines.") });
    parser.addPositionalArgument(QStringLiteral("paths"), QStringLiteral("HTML files or folders."));
    parser.process(app);
    QStringList paths = parser.positionalArguments();
    if (paths.isEmpty()) {
        paths = { QStringLiteral("/usr/share/doc") };
    }
    const bool both = !parser.isSet(QStringLiteral("book")) && !parser.isSet(QStringLiteral("web"));
    const bool checkBook = both || parser.isSet(QStringLiteral("book"));
    const bool checkWeb = both || parser.isSet(QStringLiteral("web"));
    const QString markdownDir = parser.value(QStringLiteral("markdown"));

    QStringList pages;
    for (const QString& path : paths) {
        pages.append(pagesUnder(path));
    }
    std::sort(pages.begin(), pages.end());
    int read = 0;
    int bookChanged = 0;
    int webChanged = 0;
    for (const QString& path : pages) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::printf("unreadable %s\n", qPrintable(path));
            continue;
        }
        const QString html = pageText(file.readAll());
        ++read;
        for (const bool book : { true, false }) {
            if (!(book ? checkBook : checkWeb)) {
                continue;
            }
            page_words::Check check;
            try {
                check = book ? page_words::checkBook(html) : page_words::checkWeb(html);
            } catch (const std::exception& failure) {
                // A conversion that fails loses every word of the page.
                ++(book ? bookChanged : webChanged);
                std::printf("%s %s: failed: %s\n", book ? "book" : "web ", qPrintable(path), failure.what());
                continue;
            }
            if (!check.difference) {
                continue;
            }
            ++(book ? bookChanged : webChanged);
            std::printf("%s %s: %s\n", book ? "book" : "web ", qPrintable(path),
                qPrintable(page_words::describe(*check.difference)));
            if (parser.isSet(QStringLiteral("show"))) {
                std::printf("--- markdown\n%s\n--- reader\n%s\n---\n", qPrintable(check.markdown),
                    qPrintable(page_words::readerLines(check.markdown, !book).join(u'\n')));
            }
            if (!markdownDir.isEmpty()) {
                QDir().mkpath(markdownDir);
                QFile out(markdownDir + u'/' + QString(path).replace(u'/', u'_') + (book ? ".book.md" : ".web.md"));
                if (out.open(QIODevice::WriteOnly)) {
                    out.write(check.markdown.toUtf8());
                }
            }
        }
    }
    const auto share = [read](int changed) { return read == 0 ? 0.0 : 100.0 * changed / read; };
    std::printf("pages read: %d\n", read);
    if (checkBook) {
        std::printf(
            "book converter: words changed on %d pages (%.1f%%, goal: at most 5%%)\n", bookChanged, share(bookChanged));
    }
    if (checkWeb) {
        std::printf(
            "web writer: words changed on %d pages (%.1f%%, goal: at most 5%%)\n", webChanged, share(webChanged));
    }
    return 0;
}
