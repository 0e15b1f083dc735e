#pragma once

#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace kestrine::runner {

// Connectivity from Qt's network information backend, loaded once for the process when the first
// check asks (loading it, a plug-in that talks to NetworkManager, took a good part of a start).
class QtConnectivity final : public platform::Connectivity {
    Q_OBJECT
public:
    explicit QtConnectivity(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(QtConnectivity)

    QCoro::Task<QList<platform::ConnectivityResult>> check() override;

    // No backend, or one that cannot tell, counts as connected by an unknown medium: only a
    // backend that reports the network gone gives [none].
    static QList<platform::ConnectivityResult> resultsFor(
        bool haveBackend, QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);

private:
    void ensureBackend();
    QList<platform::ConnectivityResult> current() const;
    void report();

    bool _backendTried = false;
};

} // namespace kestrine::runner
