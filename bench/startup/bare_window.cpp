// The yardstick of bench_startup: a bare Qt Widgets window of the program's main window size. On
// the event-loop turn after its first paint it prints one line to standard error, as the program's
// start-up category does once its first page is painted.
#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>

#include <cstdio>

namespace {

class BareWindow final : public QWidget {
public:
    BareWindow() { resize(1280, 720); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), palette().window());
        if (!_reported) {
            _reported = true;
            QMetaObject::invokeMethod(
                this,
                []() {
                    std::fputs("bare window: first frame painted\n", stderr);
                    std::fflush(stderr);
                },
                Qt::QueuedConnection);
        }
    }

private:
    bool _reported = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.show();
    return QApplication::exec();
}
