#include "platform/qt_file_explorer.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kestrine::platform {

bool QtFileExplorer::reveal(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return false;
    }
    // Desktops have no common way to select a file in its folder, so a file shows its folder.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace kestrine::platform
