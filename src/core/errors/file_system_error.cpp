#include "core/errors/file_system_error.h"

#include <array>
#include <utility>

namespace kestrine {

namespace {

// The operations' own words, as the file layer names them, and how a learner reads them.
constexpr std::array<std::pair<const char*, const char*>, 13> kFileSystemSentences { {
    { "Cannot write file", "无法写入文件" },
    { "Cannot open file", "无法打开文件" },
    { "Cannot read file", "无法读取文件" },
    { "Deletion failed", "无法删除" },
    { "Cannot create directory", "无法创建文件夹" },
    { "Failed to decode data using encoding", "文件不是有效的 UTF-8 文本" },
    { "Creation failed", "无法创建" },
    { "Cannot move", "无法移动" },
    { "Cannot delete file", "无法删除文件" },
    { "Cannot create file", "无法创建文件" },
    { "Cannot copy file", "无法复制文件" },
    { "Cannot retrieve file status", "无法读取文件信息" },
    { "Cannot rename file", "无法重命名文件" },
} };

} // namespace

QString FileSystemError::toString() const
{
    for (const auto& [words, sentence] : kFileSystemSentences) {
        if (message().startsWith(QLatin1StringView(words))) {
            return QString::fromUtf8(sentence);
        }
    }
    // Messages of our own are already sentences for the learner ("本地附件不存在").
    return message();
}

} // namespace kestrine
