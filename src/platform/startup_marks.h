#pragma once

// Start-up milestones of the program and of its library, one line each in the "kestrine.startup"
// logging category, which is off unless QT_LOGGING_RULES="kestrine.startup.debug=true" turns it
// on. Header-only: the runner does not link the library, and both write the same lines.

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QVariant>

#include <chrono>
#include <optional>

namespace kestrine::platform {

// Where the runner keeps, on the application object, the moment its main routine began, so the
// library's lines count from the same moment.
inline constexpr char kStartupOriginProperty[] = "kestrineStartupOriginMs";

inline const QLoggingCategory& startupCategory()
{
    static const QLoggingCategory category("kestrine.startup", QtInfoMsg);
    return category;
}

// The machine's steady clock in milliseconds. Every process reads the same clock, so a program that
// starts this one places each line on its own time line.
inline double steadyClockMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The runner's origin, or nothing (a test or a tool started the library).
inline std::optional<double> startupOriginMs()
{
    const QCoreApplication* application = QCoreApplication::instance();
    const QVariant origin = application ? application->property(kStartupOriginProperty) : QVariant();
    if (!origin.isValid()) {
        return std::nullopt;
    }
    return origin.toDouble();
}

// One line: "<milestone> +12.3 ms (clock 81234.567 ms)", counted from `originMs`.
inline void markStartup(const char* milestone, std::optional<double> originMs)
{
    if (!startupCategory().isDebugEnabled()) {
        return;
    }
    const double now = steadyClockMs();
    QString line = QString::fromUtf8(milestone);
    if (originMs) {
        line += QStringLiteral(" +%1 ms").arg(now - *originMs, 0, 'f', 1);
    }
    line += QStringLiteral(" (clock %1 ms)").arg(now, 0, 'f', 3);
    qCDebug(startupCategory).noquote() << line;
}

// A milestone of the library, counted from the runner's origin. The origin is read once, by the
// first milestone (on the main thread); later ones may come from any thread.
inline void markStartup(const char* milestone)
{
    if (startupCategory().isDebugEnabled()) {
        static const std::optional<double> origin = startupOriginMs();
        markStartup(milestone, origin);
    }
}

} // namespace kestrine::platform
