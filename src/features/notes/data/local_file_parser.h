#pragma once

#include <QByteArray>
#include <QString>

namespace kestrine {

// Text from local documents without asking the service.
class LocalFileParser final {
public:
    LocalFileParser() = delete;

    // The text of a Word document (.docx), one line per paragraph, runs joined as they stand
    // (entities such as "&amp;" are kept). Every failure is one plain error
    // "DOCX 解析失败: <text form of the cause>". Runs on the calling thread.
    static QString parseDocx(const QByteArray& bytes);
};

} // namespace kestrine
