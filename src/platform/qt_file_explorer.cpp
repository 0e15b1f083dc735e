#include "platform/qt_file_explorer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kestrine::platform {

namespace {

// The file managers of the freedesktop desktops (GNOME Files, Dolphin, Nemo, Caja, Thunar and
// others) offer this interface: it opens a file's folder with the file selected.
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
const QString kFileManagerShowItems = QStringLiteral("ShowItems");
// A file manager that is started for the call may take a while to answer; past this, the folder
// opens without the selection.
constexpr int kFileManagerAnswerMs = 10000;

bool openFolder(const QString& folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace

bool QtFileExplorer::reveal(const QString& path)
{
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return false;
    }
    if (info.isDir()) {
        return openFolder(info.absoluteFilePath());
    }
    const QString folder = info.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return openFolder(folder);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        kFileManagerService, kFileManagerPath, kFileManagerService, kFileManagerShowItems);
    call << QStringList { QUrl::fromLocalFile(info.absoluteFilePath()).toString() } << QString();
    // Asked without waiting; where no file manager answers, the folder opens instead.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerAnswerMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* done) {
        if (done->isError()) {
            openFolder(folder);
        }
        done->deleteLater();
    });
    return true;
}

} // namespace kestrine::platform
