#pragma once

// What the screenshot tools share: a home of their own, the local learner, a plain wait and a
// stand-in for the service that answers from canned replies.
#include "core/json/json.h"
#include "features/auth/auth_providers.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kestrine::tools {

// Points the home and the XDG folders at `home`, so that a tool reads and writes nothing of the real
// user's settings, data or cache. Call it before the application object exists.
inline void useHome(const QString& home)
{
    const QByteArray path = home.toLocal8Bit();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_DOCUMENTS_DIR", path + "/Documents");
}

// A temporary home for the tool's run, removed when it ends.
class TemporaryHome final {
public:
    TemporaryHome() { useHome(_folder.path()); }
    Q_DISABLE_COPY_MOVE(TemporaryHome)

private:
    QTemporaryDir _folder;
};

// The local learner, at once: a tool signs nobody in.
class LocalToolSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override { co_return SessionSnapshot::local(); }
};

// "1280x720" as a size; none unless both numbers are positive.
inline std::optional<QSize> sizeFrom(const QString& text)
{
    const QStringList parts = text.toLower().split(QLatin1Char('x'));
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool okWidth = false;
    bool okHeight = false;
    const int width = parts[0].toInt(&okWidth);
    const int height = parts[1].toInt(&okHeight);
    if (!okWidth || !okHeight || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return QSize(width, height);
}

// The options of a tool that renders one widget: --output (the PNG) and --size (WxH).
inline void addPictureOptions(QCommandLineParser& parser, const QString& defaultSize)
{
    parser.addOption({ QStringLiteral("output"), QStringLiteral("PNG to write."), QStringLiteral("file") });
    parser.addOption({ QStringLiteral("size"), QStringLiteral("WxH."), QStringLiteral("size"), defaultSize });
}

// Runs the event loop for `rounds` turns of 50 ms, so loads and layouts the tool started can land.
inline void spinEventLoop(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Answers requests on a loopback port from a table of canned reply bodies, for pictures of screens
// that show what the service sends. The table is a JSON object whose keys are "METHOD /path" (the
// query is no part of the key) and whose values are the JSON bodies to send; any other request
// gets 404. Each connection carries one request.
class CannedService final {
public:
    // A reply file, or a request head or body, larger than this is refused.
    static constexpr qint64 kMaxRepliesBytes = 16 * 1024 * 1024;
    static constexpr qsizetype kMaxRequestBytes = 1024 * 1024;

    CannedService() = default;
    Q_DISABLE_COPY_MOVE(CannedService)

    // Reads the table and starts listening; false, with the reason on stderr, when either fails.
    bool start(const QString& repliesFile)
    {
        QFile file(repliesFile);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRepliesBytes) {
            std::fprintf(stderr, "cannot read the replies in %s\n", qPrintable(repliesFile));
            return false;
        }
        const Json table = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (!table.is_object()) {
            std::fprintf(stderr, "%s holds no JSON object of replies\n", qPrintable(repliesFile));
            return false;
        }
        for (const auto& [key, body] : table.items()) {
            _replies.insert(QString::fromStdString(key), QByteArray::fromStdString(body.dump()));
        }
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    _pending.remove(socket);
                    socket->deleteLater();
                });
            }
        });
        if (!_server.listen(QHostAddress::LocalHost)) {
            std::fprintf(stderr, "cannot listen on a loopback port\n");
            return false;
        }
        return true;
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& request = _pending[socket];
        request += socket->readAll();
        const qsizetype headEnd = request.indexOf("\r\n\r\n");
        if (request.size() > kMaxRequestBytes) {
            finish(socket, 413, "{}");
            return;
        }
        if (headEnd < 0) {
            return;
        }
        qsizetype bodyLength = 0;
        for (const QByteArray& line : request.left(headEnd).split('\n')) {
            if (line.trimmed().toLower().startsWith("content-length:")) {
                bodyLength = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        if (request.size() < headEnd + 4 + bodyLength) {
            return;
        }
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        const QByteArray path = target.left(target.contains('?') ? target.indexOf('?') : target.size());
        const auto reply = _replies.constFind(
            QString::fromLatin1(requestLine.value(0)) + QLatin1Char(' ') + QString::fromUtf8(path));
        if (reply == _replies.constEnd()) {
            finish(socket, 404, R"({"code":404,"message":"no canned reply"})");
        } else {
            finish(socket, 200, *reply);
        }
    }
    void finish(QTcpSocket* socket, int status, const QByteArray& body)
    {
        _pending.remove(socket);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
            + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    QHash<QString, QByteArray> _replies;
    QHash<QTcpSocket*, QByteArray> _pending;
};

} // namespace kestrine::tools
