// Timers that call the program back from the event loop.
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_DialogInternal.h"
#include "NQP_Internal.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"

// ---- timers ---------------------------------------------------------------------

struct NQPTimer
{
    QTimer* timer = nullptr;
    NQPTimerProc proc = nullptr;
    void* data = nullptr;
};

NQPTimer* NQP_InstallTimer(double delaySeconds, double periodSeconds, NQPTimerProc proc, void* data)
{
    // A null result means nothing was installed; NQP_RemoveTimer accepts that null.
    if (!proc || !NQP_HasApplication()) return nullptr;
    auto* t = new NQPTimer;
    t->proc = proc;
    t->data = data;
    t->timer = new QTimer;
    t->timer->setTimerType(Qt::PreciseTimer);
    // Never more often than once per tick: the loop must not spin a core.
    const int tick = 1000 / 60 + 1;
    // The tick is 16 + 1 = 17 ms, so a period of 0.01 s (10 ms) becomes 17, while 0.5 s stays 500.
    // The first delay has no such floor and may be 0.
    const int period = std::max(tick, int(std::lround(periodSeconds * 1000.0)));
    const int delay = std::max(0, int(std::lround(delaySeconds * 1000.0)));
    QObject::connect(t->timer, &QTimer::timeout, [t, period] {
        // The first timeout comes after the delay; from then on the interval is the period. This
        // is done before the call because proc may remove the timer, which deletes t.
        if (t->timer->interval() != period) t->timer->setInterval(period);
        t->proc(t, t->data);
    });
    t->timer->start(delay);
    if (delay == period) t->timer->setInterval(period);
    return t;
}

namespace {
// Holds addresses for comparison only; it owns nothing.
std::unordered_set<const QObject*> quietTimers;
}

NQPTimer* NQP_InstallQuietTimer(double delaySeconds, double periodSeconds, NQPTimerProc proc, void* data)
{
    NQPTimer* t = NQP_InstallTimer(delaySeconds, periodSeconds, proc, data);
    if (t) quietTimers.insert(t->timer);
    return t;
}

bool NQPI_IsQuietTimer(const QObject* object)
{
    return !quietTimers.empty() && quietTimers.count(object) != 0;
}

void NQP_RemoveTimer(NQPTimer* timer)
{
    if (!timer) return;
    // Must go before the object does, or a later object at the same address would count as quiet.
    quietTimers.erase(timer->timer);
    timer->timer->stop();
    // Deferred, since removal may come from inside this timer's own timeout signal.
    timer->timer->deleteLater();
    delete timer;
}
