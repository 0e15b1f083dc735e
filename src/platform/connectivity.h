#pragma once

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

namespace kestrine::platform {

enum class ConnectivityResult { none, wifi, ethernet, mobile, vpn, bluetooth, other };

// The network connectivity of the machine and its changes.
// The program compiles its own meta-object for this class, as it does not link the library: across
// that boundary qobject_cast to this class fails. Use the pointer as the registrar hands it over.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Connectivity() override = default;
    // The kinds of connection available now; [none] when there is no network.
    virtual QCoro::Task<QList<ConnectivityResult>> check() = 0;

Q_SIGNALS:
    void changed(const QList<ConnectivityResult>& results);
};

} // namespace kestrine::platform
