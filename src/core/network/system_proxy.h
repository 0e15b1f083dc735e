#pragma once

#include <QString>

#include <optional>

namespace kestrine {

// The system proxy as the platform reported it at start-up, or none. It never routes a connection:
// it is only quoted in connection-failure messages, and then without its credentials. One lives in
// each provider container (systemProxyTextProvider); start-up asks the platform once and keeps the
// answer here.
class SystemProxyText final {
public:
    std::optional<QString> text() const { return _text; }
    void setText(std::optional<QString> text) { _text = std::move(text); }
    // Whether the platform was asked already: it is asked once per run.
    bool wasQueried() const { return _queried; }
    void markQueried() { _queried = true; }

private:
    std::optional<QString> _text;
    bool _queried = false;
};

// `text` with every "user:password@" part removed, so a quoted proxy never shows a password.
QString withoutCredentials(const QString& text);

} // namespace kestrine
