// The reading of an imported file for its view: what it holds, never the view's bound.

#include "features/books/data/material_files.h"
#include "support/pdf_pages.h"
#include "support/process_status.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>

namespace kestrine {
namespace {

// Opens a small PDF and a small text with room for little more data than the process holds, and
// ends the process: 0 when both opened, 3 when one failed. A read that set aside the view's bound
// (256 MB for a PDF, 16 MB for a text) for a file of a few kilobytes runs out of room.
[[noreturn]] void openWithLittleRoom(const QString& pdf, const QString& text)
{
    const rlimit limit { rlim_t(test::processStatusKb("VmData")) * 1024 + (rlim_t(8) << 20), RLIM_INFINITY };
    setrlimit(RLIMIT_DATA, &limit);
    try {
        const material_files::Opened document = material_files::open(pdf, material_files::Kind::Pdf);
        const material_files::Opened words = material_files::open(text, material_files::Kind::Text);
        std::_Exit(document.pdf.startsWith("%PDF-") && words.markdown.contains(QStringLiteral("line two")) ? 0 : 3);
    } catch (...) {
        std::_Exit(3);
    }
}

TEST(MaterialFiles, AFileIsReadIntoWhatItHoldsNotTheViewsBound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pdf = folder.filePath(QStringLiteral("guide.pdf"));
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    for (const auto& [path, bytes] :
        { std::pair { pdf, test::pdfOfPages(2) }, std::pair { text, QByteArray("line one\nline two\n") } }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    EXPECT_EXIT(openWithLittleRoom(pdf, text), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace kestrine
