#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kestrine {

// What MathJax's loader sees of C++ in the script engine (`kestrineHost`): it asks for a component
// file by name, and says when its start-up is done.
class MathHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MathHost)

public:
    MathHost(std::function<void(const QString&)> require, std::function<void()> ready)
        : _require(std::move(require))
        , _ready(std::move(ready))
    {
    }

    Q_INVOKABLE void require(const QString& file) { _require(file); }
    Q_INVOKABLE void ready() { _ready(); }

private:
    std::function<void(const QString&)> _require;
    std::function<void()> _ready;
};

} // namespace kestrine
