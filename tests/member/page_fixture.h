#pragma once

#include "app/vellumix_app.h"
#include "core/providers/provider_container.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "shared/widgets/overlay_host.h"

#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/service_replies.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/utf8.h"

#include <QString>
#include <QTemporaryDir>

#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrine::test {

inline Json ok(Json data)
{
    return okReply(std::move(data));
}

// Holds the requests of a route on the stub's thread while closed (it starts open); a gate that goes
// away lets its requests go.
class RouteGate final {
public:
    void close() { _hold.close(); }
    void open() { _hold.release(); }
    // Called by a handler: waits while the gate is closed.
    void pass() { _hold.pass(); }

private:
    StubHold _hold { false };
};

// The real root view offscreen over a loopback stub of the service and the real client stack signed
// in as the fixed session says (ServiceSession: a request without that learner's token is
// refused), with the fake clock; the stub's answers can change while the test runs.
class PageFixture final {
public:
    explicit PageFixture(std::optional<SessionSnapshot> session = signedInSession(),
        std::vector<ProviderOverride> extra = {}, QSize size = QSize(1280, 900));
    ~PageFixture();

    // Answers `method path` with `body` (replaced by a later call), after `gate` when given.
    void answer(const std::string& method, const std::string& path, Json body, RouteGate* gate = nullptr);
    void go(const QString& location, std::any extra = {});
    // Signs another learner in (or out, with none) as the session controller would.
    void switchSession(std::optional<SessionSnapshot> session);

    ProviderContainer& container() { return _harness->container(); }
    AppHarness& harness() { return *_harness; }
    OverlayHost* overlays();
    QString snackBar();
    size_t requests(const std::string& path) const { return stub.requestsTo(path).size(); }

    template <class T> T* find() { return _harness->app().findChild<T*>(); }
    // The dialog of type T on top of the overlay host, once it shows.
    template <class T> T* dialog()
    {
        T* found = nullptr;
        waitUntil([&] { return (found = qobject_cast<T*>(overlays()->topModalContent())) != nullptr; });
        return found;
    }

    ServiceStub stub;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

private:
    struct Answer {
        Json body;
        RouteGate* gate = nullptr;
    };
    std::mutex _mutex;
    std::map<std::pair<std::string, std::string>, Answer> _answers;
    QTemporaryDir _files;
    std::unique_ptr<ServiceSession> _service;
    std::unique_ptr<AppHarness> _harness;
};

// A signed-in learner other than signedInSession() (id 8).
SessionSnapshot otherSession();

} // namespace kestrine::test
