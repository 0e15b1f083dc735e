#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace kestrine {

class Navigator;

// The reader's screens other than the text: a centred progress indicator, a centred message, and
// either of them under an empty bar.
QWidget* readerSpinnerView(QWidget* parent);
QWidget* readerMessageView(const QString& message, QWidget* parent);
// An empty bar above a centred text button that runs `onPressed`.
QWidget* readerRetryView(const QString& label, Navigator* navigator, std::function<void()> onPressed, QWidget* parent);
// An empty bar above a centred message.
QWidget* readerNoticeView(const QString& message, Navigator* navigator, QWidget* parent);

} // namespace kestrine
