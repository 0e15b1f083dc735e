#pragma once

#include <QWidget>

namespace kestrine {

// What shows while the session is still being restored at start-up: the logo above a spinner.
class SplashPage final : public QWidget {
    Q_OBJECT
public:
    explicit SplashPage(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SplashPage)
};

} // namespace kestrine
