// A page the system has no memory left for fails the import with the sentence of a page too large
// for its working memory; the import does not end there unsaid, keeping the chapters before it.
#include "books/epub_fixture.h"
#include "support/process_status.h"

#include "core/errors/app_failure.h"
#include "core/html/html_arena.h"
#include "features/books/data/epub_archive.h"

#include <fstream>
#include <string>
#include <sys/resource.h>

using namespace kestrine;
using test::EpubBuilder;

namespace {

// The memory this process has written to or may write to (its data), in bytes.
size_t memoryData()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmData:", 0) == 0) {
            return size_t(std::stol(line.substr(7))) * 1024;
        }
    }
    return 0;
}

class EpubMemoryTest : public test::EpubTest {
protected:
    QString oneChapterBook(const QString& name, const QString& body) const
    {
        return write(
            test::oebpsBook({ EpubBuilder::item(QStringLiteral("c1"), QStringLiteral("c1.xhtml")) },
                { QStringLiteral("c1") }, { { QStringLiteral("OEBPS/c1.xhtml"), EpubBuilder::xhtml("C", body) } }),
            name);
    }

    // Imports `book` with room for a little more data than the process holds once a small book is
    // imported (its worker threads are running then), and ends the process: 0 when the import
    // failed with the working memory's sentence, 3 when it ended without failing, 4 otherwise.
    [[noreturn]] void importWithLittleRoom(const QString& small, const QString& book) const
    {
        parseAll(small, 1);
        const rlimit limit { memoryData() + (size_t(24) << 20), RLIM_INFINITY };
        setrlimit(RLIMIT_DATA, &limit);
        try {
            parseAll(book, 2);
            std::_Exit(3);
        } catch (const ArgumentError& e) {
            std::_Exit(e.toString() == EpubArchive::workingMemoryMessage(EpubLimits {}) ? 0 : 4);
        } catch (...) {
            std::_Exit(4);
        }
    }

    // Imports `book` with `limits` after a small book, and ends the process: 0 when the import was
    // refused with the working memory's sentence and the resident memory it added at its peak
    // stayed within the working memory, 3 when it stayed within but was not refused so, 4 when it
    // went past.
    [[noreturn]] void importWithinTheWorkingMemory(const QString& small, const QString& book, EpubLimits limits) const
    {
        parseAll(small, 1);
        // The peak is measured from here.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long idleKb = test::processStatusKb("VmRSS");
        bool refused = false;
        try {
            parseAll(book, 2, limits);
        } catch (const ArgumentError& e) {
            refused = e.toString() == EpubArchive::workingMemoryMessage(limits);
        } catch (...) {
        }
        const qint64 added = qint64(test::processStatusKb("VmHWM") - idleKb) << 10;
        std::_Exit(added > limits.workingBytes ? 4 : refused ? 0 : 3);
    }
};

// A page of the most bytes the working memory lets the import read, in windows-1252 (each byte
// of 0x80 to 0xFF three bytes of UTF-8), holding declared entities that double it: its text and its
// expanded form are weighed before they are made, and refused before they are.
EpubBuilder entityHeavyBook(qint64 pageBytes)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!DOCTYPE html [<!ENTITY e \""
                            "\x80\x80\x80\x80\x80\x80\">]>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>E"
                            "</title></head><body><p>";
    const QByteArray tail = "</p></body></html>\n";
    const qint64 fill = (pageBytes - head.size() - tail.size()) / 4;
    EpubBuilder book = test::oebpsBook(
        { EpubBuilder::item(QStringLiteral("c1"), QStringLiteral("c1.xhtml")) }, { QStringLiteral("c1") }, {});
    book.add(
        QStringLiteral("OEBPS/c1.xhtml"), head + QByteArray("&e;").repeated(fill) + QByteArray(fill, '\x80') + tail);
    return book;
}

} // namespace

TEST_F(EpubMemoryTest, APageIsWeighedBeforeItsTextAndItsEntitiesAreMade)
{
    if (kHtmlUnderAsan) {
        GTEST_SKIP() << "AddressSanitizer maps its own memory: its peak is not the import's";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString small = oneChapterBook(QStringLiteral("small.epub"), QStringLiteral("<p>small</p>"));
    EpubLimits limits;
    limits.workingBytes = qint64(48) << 20;
    const QString book = write(entityHeavyBook(limits.workingBytes / 8 - 1024), QStringLiteral("entities.epub"));
    EXPECT_EXIT(importWithinTheWorkingMemory(small, book, limits), testing::ExitedWithCode(0), "");
}

TEST_F(EpubMemoryTest, APageThereIsNoMemoryLeftForFailsTheImportWithTheWorkingMemorySentence)
{
    if (kHtmlUnderAsan) {
        GTEST_SKIP() << "AddressSanitizer maps its own memory: no room is left to bound";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString small = oneChapterBook(QStringLiteral("small.epub"), QStringLiteral("<p>small</p>"));
    // Within the working memory by its estimate (170 MB), yet some 60 MB once parsed.
    const QString book
        = oneChapterBook(QStringLiteral("book.epub"), QStringLiteral("<p class=\"c\">w</p>").repeated(120000));
    EXPECT_EXIT(importWithLittleRoom(small, book), testing::ExitedWithCode(0), "");
}
