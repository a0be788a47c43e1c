// Windows the user resizes: each new size goes through a bounds-changing event.
#include <QLayout>

#include <algorithm>
#include <map>

#include "NQP_App.h"
#include "NQP_AppleEvents.h"
#include "NQP_Dialog.h"
#include "NQP_Drag.h"
#include "NQP_Internal.h"
#include "NQP_Keys.h"
#include "NQP_Menus.h"
#include "NQP_Testing.h"
#include "NQP_Window.h"
#include "NQP_WindowWidgets.h"

// ---- windows the user resizes ------------------------------------------------

namespace {

// One offered size, kept while the bounds-changing event is out. Both rectangles are in global
// coordinates; handlers may rewrite `current`.
struct Resizing
{
    NQPRect current{}, previous{};
    bool active = false;
};
// An entry lives only from the offer in ResizeWatcher::Changed until the size left there has been
// read, so a lookup at other times finds nothing.
std::map<const NQPWindow*, Resizing> resizingWindows;

// Watches the content's size: each change the window system makes is
// offered to the window's handlers, and the window takes the size they leave.
class ResizeWatcher : public QObject
{
  public:
    // The content widget is the parent, so the toolkit deletes the watcher along with it.
    ResizeWatcher(NQPWindow* w, void (*after)(NQPWindow*)) : QObject(w->content), owner(w), afterProc(after)
    {
    }

  protected:
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() == QEvent::Resize && !busy) Changed();
        return false;
    }

  private:
    void Changed()
    {
        NQPWindow* w = Live(owner);
        if (!w) return;
        const QSize size = w->content->size();
        const NQPRect& b = w->port.pixMap.bounds;
        // The map has this size already, so nothing is offered and its pixels are not cleared.
        if (size.width() == b.right && size.height() == b.bottom) return;
        const QPoint g = w->content->mapToGlobal(QPoint(0, 0));
        Resizing& r = resizingWindows[w];
        // Both rectangles share the content's present corner, whichever edge was dragged. Content
        // at x 100, y 50 with a 300 x 200 map, now 400 x 250: previous is top 50, left 100, bottom
        // 250, right 400; current ends at bottom 300, right 500.
        r.previous =
            NQPRect{int16_t(g.y()), int16_t(g.x()), int16_t(g.y() + b.bottom), int16_t(g.x() + b.right)};
        r.current = NQPRect{r.previous.top, r.previous.left, int16_t(r.previous.top + size.height()),
                            int16_t(r.previous.left + size.width())};
        r.active = true;
        NQPEvent e{};
        e.eventClass = kNQPClassWindow;
        e.kind = kNQPWindowBoundsChanging;
        e.when = NQP_TickCount();
        e.window = w;
        e.rect = r.current;
        NQP_SendEvent(w->target, &e);
        r.active = false;
        // Only the size the handlers leave counts, not the position; an empty or inverted
        // rectangle gives 1 pixel.
        const int width = std::max(1, r.current.right - r.current.left);
        const int height = std::max(1, r.current.bottom - r.current.top);
        // `r` refers into this entry, so the size is read before it goes.
        resizingWindows.erase(w);
        AllocatePixels(w, int16_t(width), int16_t(height), w->port.pixMap.pixelSize);
        if (afterProc) afterProc(w);
        NQP_InvalWindowRect(w, nullptr);
        if (width != size.width() || height != size.height()) {
            // These resizes come back through eventFilter and would be offered again without
            // `busy`. The frame changes by the difference, keeping its room around the content:
            // 400 wide corrected to 384 narrows it by 16.
            busy = true;
            w->frame->resize(w->frame->size() + QSize(width - size.width(), height - size.height()));
            w->content->resize(width, height);
            busy = false;
        }
    }

    NQPWindow* owner;
    void (*afterProc)(NQPWindow*);
    bool busy = false;
};

} // namespace

void NQPI_SetWindowResizable(NQPWindow* window, void (*afterResize)(NQPWindow*))
{
    NQPWindow* w = Live(window);
    if (!w || !w->frame || !w->content) return;
    // A fixed-size constraint would keep holding the frame to the layout's size hint.
    if (QLayout* layout = w->frame->layout()) layout->setSizeConstraint(QLayout::SetNoConstraint);
    w->content->setMinimumSize(1, 1);
    w->content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->content->installEventFilter(new ResizeWatcher(w, afterResize));
}

void NQP_SetWindowResizable(NQPWindow* window)
{
    NQPWindow* w = Live(window);
    if (!w || !w->frame) return;
    // The frame first takes the size its content was last given.
    if (QLayout* layout = w->frame->layout()) layout->activate();
    NQPI_SetWindowResizable(w, nullptr);
    // The fixed-size layout it was made with left the frame its size as bounds.
    w->frame->setMinimumSize(0, 0);
    w->frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Changing a flag makes the window again, which loses its place.
    const QRect at = w->frame->geometry();
    // The toolkit hides a widget whose window flags change, hence the call before showing.
    w->frame->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    w->frame->setGeometry(at);
}

bool NQP_GetChangingBounds(NQPWindow* window, NQPRect* current, NQPRect* previous)
{
    // Outside the event this gives false and leaves both outputs untouched; either may be null.
    auto it = resizingWindows.find(window);
    if (it == resizingWindows.end() || !it->second.active) return false;
    if (current) *current = it->second.current;
    if (previous) *previous = it->second.previous;
    return true;
}

void NQP_SetChangingBounds(NQPWindow* window, NQPRect bounds)
{
    auto it = resizingWindows.find(window);
    // Changed reads this same entry once the event returns, so the last call wins.
    if (it != resizingWindows.end() && it->second.active) it->second.current = bounds;
}
