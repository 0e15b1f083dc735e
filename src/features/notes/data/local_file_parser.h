#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// Text from local documents without asking the service.
class LocalFileParser final {
public:
    LocalFileParser() = delete;

    // The most that the document's body ("word/document.xml") may inflate to: a small file can
    // inflate to a thousand times its size, and the body is held and searched whole.
    static constexpr qint64 kMaxBodyBytes = qint64(64) << 20;

    // The text of a Word document (.docx), one line per paragraph, runs joined as they stand
    // (entities such as "&amp;" are kept). Every failure is one plain error
    // "DOCX 解析失败: <text form of the cause>"; a body over `maxBodyBytes` fails with
    // bodyTooLargeMessage, found before more than that is inflated. Runs on the calling thread.
    static QString parseDocx(const QByteArray& bytes, qint64 maxBodyBytes = kMaxBodyBytes);
    static QString bodyTooLargeMessage(qint64 maxBodyBytes);
};

} // namespace kestrine
