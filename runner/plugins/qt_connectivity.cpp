/*
 * Turns Qt's reachability and transport medium into the platform's connectivity results, on
 * request through check() and on change through report(). Both take the same route, current() and
 * then resultsFor(). The change signals are connected by ensureBackend(), so `changed` is not
 * emitted until a first check() has run.
 */
#include "plugins/qt_connectivity.h"

#include <QLoggingCategory>

namespace kestrine::runner {

namespace {
Q_LOGGING_CATEGORY(lcConnectivity, "kestrine.runner.connectivity", QtInfoMsg)
}

using platform::ConnectivityResult;

QtConnectivity::QtConnectivity(QObject* parent)
    : Connectivity(parent)
{
}

void QtConnectivity::ensureBackend()
{
    if (_backendTried) {
        return;
    }
    // Set before the attempt, so a failed load is not retried at each check and the signals below
    // are connected only once.
    _backendTried = true;
    // The default backend on Linux is NetworkManager's; without it, any backend that can tell
    // whether the network is reachable will do.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcConnectivity) << "no network information backend; connectivity is reported as unknown";
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    // Both signals are needed: moving from Wi-Fi to Ethernet can change the medium while
    // reachability stays the same.
    connect(information, &QNetworkInformation::reachabilityChanged, this, &QtConnectivity::report);
    connect(information, &QNetworkInformation::transportMediumChanged, this, &QtConnectivity::report);
}

QCoro::Task<QList<ConnectivityResult>> QtConnectivity::check()
{
    ensureBackend();
    co_return current();
}

QList<ConnectivityResult> QtConnectivity::resultsFor(
    bool haveBackend, QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium)
{
    using Reachability = QNetworkInformation::Reachability;
    using Medium = QNetworkInformation::TransportMedium;
    // Tested before the medium, so a backend that names Wi-Fi but cannot tell reachability still
    // gives `other`.
    if (!haveBackend || reachability == Reachability::Unknown) {
        return { ConnectivityResult::other };
    }
    // Only a full disconnect gives `none`; local or site reachability goes on to the medium below.
    if (reachability == Reachability::Disconnected) {
        return { ConnectivityResult::none };
    }
    switch (medium) {
    case Medium::Ethernet:
        return { ConnectivityResult::ethernet };
    case Medium::WiFi:
        return { ConnectivityResult::wifi };
    case Medium::Cellular:
        return { ConnectivityResult::mobile };
    case Medium::Bluetooth:
        return { ConnectivityResult::bluetooth };
    default:
        return { ConnectivityResult::other };
    }
}

QList<ConnectivityResult> QtConnectivity::current() const
{
    // Looked up anew each time, as the backend belongs to Qt; it stays null when no backend could
    // be loaded.
    const QNetworkInformation* information = QNetworkInformation::instance();
    if (!information) {
        return resultsFor(
            false, QNetworkInformation::Reachability::Unknown, QNetworkInformation::TransportMedium::Unknown);
    }
    return resultsFor(true, information->reachability(), information->transportMedium());
}

void QtConnectivity::report()
{
    Q_EMIT changed(current());
}

} // namespace kestrine::runner
