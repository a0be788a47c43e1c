// The yardstick the editor's idle is measured against: a bare Qt 6 program,
// with nothing of the editor's in it, that shows one window and waits as the
// editor waits when it has nothing to do, waking at every next sixtieth of a
// second (a precise timer whose pass does nothing) or for input. It says
// "idling" on standard error once its window is up, and ends after
// TARN_IDLE_SECONDS (3 by default) or at a quit signal.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Idle yardstick");
    window.resize(320, 240);
    window.show();

    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1000 / 60);
    QObject::connect(&tick, &QTimer::timeout, [] {});
    tick.start();

    const char* given = std::getenv("TARN_IDLE_SECONDS");
    const double seconds = given ? std::atof(given) : 3.0;
    QTimer::singleShot(int(seconds * 1000), &app, &QApplication::quit);
    // Once the window's first events are through.
    QTimer::singleShot(500, [seconds] { std::fprintf(stderr, "idling for %g s\n", seconds); });
    return app.exec();
}
