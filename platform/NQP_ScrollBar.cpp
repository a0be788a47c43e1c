// Scroll bars: a QScrollBar child of a window's content widget.
#include "NQP_ScrollBar.h"

#include <QPointer>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "NQP_Testing.h"
#include "NQP_Window.h"

struct NQPScrollBar
{
    NQPWindow* window = nullptr;
    // Kept beside the pointer because a later window could be allocated at the same address.
    uint32_t windowID = 0;
    NQPRect rect{};
    bool horizontal = true;
    int32_t value = 0, minimum = 0, maximum = 0;
    NQPScrollBarAction action = nullptr;
    void* data = nullptr;
    // Turns null by itself when the window's content destroys its children, while the rest of the
    // record stays readable.
    QPointer<QScrollBar> widget;
};

namespace {

std::vector<NQPScrollBar*> bars; // oldest first
// Holds the same bars as the list above, for quick lookup; creation and disposal must update both.
std::unordered_set<const NQPScrollBar*> alive;

NQPScrollBar* Live(const NQPScrollBar* bar)
{
    // Looks up the address without dereferencing it, so a pointer to a disposed bar yields null.
    return bar && alive.count(bar) ? const_cast<NQPScrollBar*>(bar) : nullptr;
}

// The bar's window while it is still the one the bar was made in.
bool WindowAlive(const NQPScrollBar* b)
{
    return NQP_IsWindow(b->window) && NQP_WindowID(b->window) == b->windowID;
}

} // namespace

NQPScrollBar* NQP_NewScrollBar(NQPWindow* window, NQPRect rect, int32_t value, int32_t minimum,
                               int32_t maximum)
{
    QWidget* content = NQP_WindowContentWidget(window);
    if (!content) return nullptr;
    // A reversed range collapses to its minimum (10 to 5 becomes 10 to 10), since std::clamp
    // requires ordered bounds.
    if (maximum < minimum) maximum = minimum;
    auto* b = new NQPScrollBar;
    b->window = window;
    b->windowID = NQP_WindowID(window);
    b->rect = rect;
    // A square rectangle counts as horizontal.
    b->horizontal = (rect.right - rect.left) >= (rect.bottom - rect.top);
    b->minimum = minimum;
    b->maximum = maximum;
    b->value = std::clamp(value, minimum, maximum);
    auto* w = new QScrollBar(b->horizontal ? Qt::Horizontal : Qt::Vertical, content);
    w->setRange(minimum, maximum);
    w->setValue(b->value);
    w->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // Moves the user makes reach the action procedure; values set in code do not.
    QObject::connect(w, &QScrollBar::actionTriggered, w, [b, w](int) {
        // The widget is deleted later than the record, so the captured pointer is checked before
        // use.
        if (!alive.count(b)) return;
        // At this signal the slider position has already moved but the widget's value() has not,
        // so the position is what to read.
        b->value = w->sliderPosition();
        // The value is stored first so the procedure can query it, and the record is not touched
        // afterwards, so the procedure may dispose of the bar.
        if (b->action) b->action(b, b->value, b->data);
    });
    w->show();
    b->widget = w;
    bars.push_back(b);
    alive.insert(b);
    return b;
}

void NQP_DisposeScrollBar(NQPScrollBar* bar)
{
    NQPScrollBar* b = Live(bar);
    if (!b) return;
    alive.erase(b);
    bars.erase(std::remove(bars.begin(), bars.end(), b), bars.end());
    if (b->widget) {
        b->widget->hide();
        // Deletion is deferred because this may run inside the widget's own signal, from the
        // action procedure.
        b->widget->deleteLater();
    }
    delete b;
}

bool NQP_IsScrollBar(const NQPScrollBar* bar)
{
    return Live(bar) != nullptr;
}

NQPWindow* NQP_ScrollBarWindow(const NQPScrollBar* bar)
{
    const NQPScrollBar* b = Live(bar);
    return b && WindowAlive(b) ? b->window : nullptr;
}

NQPRect NQP_ScrollBarBounds(const NQPScrollBar* bar)
{
    const NQPScrollBar* b = Live(bar);
    return b ? b->rect : NQPRect{0, 0, 0, 0};
}

bool NQP_ScrollBarHorizontal(const NQPScrollBar* bar)
{
    const NQPScrollBar* b = Live(bar);
    return b && b->horizontal;
}

bool NQP_ScrollBarShown(const NQPScrollBar* bar)
{
    const NQPScrollBar* b = Live(bar);
    // isHidden() tests the bar's own state, so a bar in a hidden window still counts as shown.
    return b && WindowAlive(b) && b->widget && !b->widget->isHidden();
}

int32_t NQP_ScrollBarValue(const NQPScrollBar* bar)
{
    const NQPScrollBar* b = Live(bar);
    // A disposed bar also reads as 0; NQP_IsScrollBar tells the two apart.
    return b ? b->value : 0;
}

int32_t NQP_ScrollBarMinimum(const NQPScrollBar* bar)
{
    const NQPScrollBar* b = Live(bar);
    return b ? b->minimum : 0;
}

int32_t NQP_ScrollBarMaximum(const NQPScrollBar* bar)
{
    const NQPScrollBar* b = Live(bar);
    return b ? b->maximum : 0;
}

void NQP_SetScrollBarValue(NQPScrollBar* bar, int32_t value)
{
    NQPScrollBar* b = Live(bar);
    if (!b) return;
    b->value = std::clamp(value, b->minimum, b->maximum);
    if (b->widget) b->widget->setValue(b->value);
}

void NQP_SetScrollBarRange(NQPScrollBar* bar, int32_t minimum, int32_t maximum)
{
    NQPScrollBar* b = Live(bar);
    if (!b) return;
    if (maximum < minimum) maximum = minimum;
    b->minimum = minimum;
    b->maximum = maximum;
    // A value of 80 becomes 50 when the range shrinks to 0 to 50, without calling the action
    // procedure.
    b->value = std::clamp(b->value, minimum, maximum);
    if (b->widget) {
        b->widget->setRange(minimum, maximum);
        b->widget->setValue(b->value);
    }
}

void NQP_SetScrollBarAction(NQPScrollBar* bar, NQPScrollBarAction action, void* data)
{
    NQPScrollBar* b = Live(bar);
    if (!b) return;
    b->action = action;
    // Only the pointer is kept, so what it points to must outlast its use by the action.
    b->data = data;
}

int NQP_WindowScrollBars(NQPWindow* window, NQPScrollBar** out, int max)
{
    int n = 0;
    for (NQPScrollBar* b : bars) {
        if (b->window != window || !WindowAlive(b)) continue;
        // Counting goes on past max: with five bars and room for three, three are written and 5 is
        // returned. A null array just counts.
        if (out && n < max) out[n] = b;
        ++n;
    }
    return n;
}
