/*
 * Puts one captcha and an overlay host into a plain window, on a container whose clock and service
 * address are test doubles, and turns drags into Qt mouse events. Presses and moves record the
 * pointer position, and a release reuses the last one, so it has to follow one of them. A full
 * drag chains the three and advances the fake clock between the events, so its timing is exact and
 * costs no real time.
 */
#include "captcha_fixture.h"

#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/providers/clock_provider.h"

#include <QApplication>
#include <QMouseEvent>

namespace kestrine::test {

CaptchaFixture::CaptchaFixture(std::vector<ProviderOverride> extra)
{
    AppConfig config;
    config.apiBaseUrl = QUrl(stub.origin() + QStringLiteral("/api"));
    std::vector<ProviderOverride> overrides { clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        appConfigProvider.overrideWithValue(config) };
    for (ProviderOverride& item : extra) {
        overrides.push_back(std::move(item));
    }
    container = std::make_unique<ProviderContainer>(std::move(overrides));
    window = std::make_unique<QWidget>();
    window->resize(600, 400);
    captcha = new SlideCaptcha(*container, window.get());
    // A track of 248 pixels leaves the knob 200 pixels to travel.
    captcha->setGeometry(20, 100, 248, SlideCaptcha::kHeight);
    host = new OverlayHost(clock, window.get());
    window->show();
}

CaptchaFixture::~CaptchaFixture()
{
    // The window is the parent of the captcha and the host and deletes them with it. The captcha
    // was built on the container, so the container has to outlive the window.
    window.reset();
    container.reset();
}

namespace {
void send(QWidget* target, QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so the event can live on the stack and its effects are
    // there when the call ends.
    QApplication::sendEvent(target, &event);
}
} // namespace

void CaptchaFixture::press(double x)
{
    _last = QPointF(x, kPointerY);
    send(captcha, QEvent::MouseButtonPress, _last, Qt::LeftButton, Qt::LeftButton);
}

void CaptchaFixture::moveTo(double x)
{
    _last = QPointF(x, kPointerY);
    // A move is caused by no button, but the left one has to be listed as held, or the event would
    // be a hover and not a drag.
    send(captcha, QEvent::MouseMove, _last, Qt::NoButton, Qt::LeftButton);
}

void CaptchaFixture::release()
{
    send(captcha, QEvent::MouseButtonRelease, _last, Qt::LeftButton, Qt::NoButton);
}

void CaptchaFixture::drag(const std::vector<PointerStep>& steps, qint64 restMs)
{
    press(kPressX);
    for (const PointerStep& step : steps) {
        clock->advance(std::chrono::milliseconds(step.afterMs));
        moveTo(step.x);
    }
    // The rest passes with the pointer still. Steps of 100 ms to 60 and 100 ms to 210 with a rest
    // of 50 release at 210, 250 ms after the press.
    clock->advance(std::chrono::milliseconds(restMs));
    release();
}

} // namespace kestrine::test
