/*
 * Captures Qt's log by swapping in a message handler; since that handler is a plain function, a
 * global pointer leads it to the one live capture, and the destructor puts the previous handler
 * back.
 */
#include "speech_fixture.h"

namespace kestrine::test {

namespace {
LogCapture* gSpeechLogCapture = nullptr;
}

LogCapture::LogCapture()
    : _previous(qInstallMessageHandler(&LogCapture::handle))
{
    gSpeechLogCapture = this;
}

LogCapture::~LogCapture()
{
    gSpeechLogCapture = nullptr;
    qInstallMessageHandler(_previous);
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Other severities are dropped, as nothing is passed on to the previous handler.
    if (gSpeechLogCapture && (type == QtWarningMsg || type == QtCriticalMsg)) {
        gSpeechLogCapture->_lines.append(message);
    }
}

bool LogCapture::contains(const QString& text) const
{
    for (const QString& line : _lines) {
        if (line.contains(text)) {
            return true;
        }
    }
    return false;
}

} // namespace kestrine::test
