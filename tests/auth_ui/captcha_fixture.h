#pragma once

#include "core/async/clock.h"
#include "core/providers/provider_container.h"
#include "features/auth/presentation/widgets/slide_captcha.h"
#include "shared/widgets/overlay_host.h"

#include "support/fake_clock.h"
#include "support/service_stub.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace kestrine::test {

// One pointer step of a drag: move the clock by `afterMs`, then put the pointer at `x`.
struct PointerStep {
    qint64 afterMs;
    double x;
};

// Drives a SlideCaptcha with synthetic mouse events, on a fake clock, against a stub service.
class CaptchaFixture {
public:
    static constexpr double kPressX = 10;
    static constexpr double kPointerY = 24;

    explicit CaptchaFixture(std::vector<ProviderOverride> extra = {});
    ~CaptchaFixture();

    // Presses at kPressX, walks the steps, waits `restMs` and releases.
    void drag(const std::vector<PointerStep>& steps, qint64 restMs);
    void press(double x);
    void moveTo(double x);
    void release();

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    ServiceStub stub;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    OverlayHost* host = nullptr;
    SlideCaptcha* captcha = nullptr;

private:
    QPointF _last;
};

} // namespace kestrine::test
