// The event queue, the dispatcher and the keyboard state.
#include <algorithm>
#include <deque>
#include <map>
#include <unordered_set>
#include <vector>

#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Internal.h"
#include "NQP_PressPath.h"
#include "NQP_Window.h"

// ---- queue ----------------------------------------------------------------

namespace {
std::deque<NQPEvent>& Queue()
{
    static std::deque<NQPEvent> queue;
    return queue;
}
NQPI_TakenProc takenProc = nullptr;

// ---- the pointer's path of a press ----

struct PressPath
{
    uint32_t press;
    bool released;
    std::vector<NQPPathPoint> points;
};
// The latest presses' paths, oldest first: a stroke reads its own while the
// next few presses come.
constexpr size_t kPathsKept = 8;
std::deque<PressPath>& Paths()
{
    static std::deque<PressPath> paths;
    return paths;
}
uint32_t lastPressPosted = 0, lastPressTaken = 0;
// The serials of the presses queued, in the queue's order.
std::deque<uint32_t>& QueuedPresses()
{
    static std::deque<uint32_t> presses;
    return presses;
}

bool IsPress(const NQPEvent& e)
{
    return e.eventClass == kNQPClassMouse && e.kind == kNQPMouseDown;
}

// Keeps a mouse event's place in its press's path.
void FollowPath(const NQPEvent& e)
{
    if (e.eventClass != kNQPClassMouse) return;
    auto& paths = Paths();
    if (IsPress(e)) {
        ++lastPressPosted;
        QueuedPresses().push_back(lastPressPosted);
        if (paths.size() == kPathsKept) paths.pop_front();
        paths.push_back(PressPath{lastPressPosted, false, {}});
    } else if (e.kind != kNQPMouseDragged && e.kind != kNQPMouseUp) {
        return;
    }
    if (paths.empty() || paths.back().released) return;
    PressPath& path = paths.back();
    path.points.push_back(NQPPathPoint{e.where, e.modifiers});
    if (e.kind == kNQPMouseUp) path.released = true;
}

// The queued press at `index` of the queue leaving it: taken, or removed.
void PressLeaves(const std::deque<NQPEvent>& q, size_t index, bool taken)
{
    size_t before = 0;
    for (size_t i = 0; i < index; ++i)
        if (IsPress(q[i])) ++before;
    auto& presses = QueuedPresses();
    if (before >= presses.size()) return;
    if (taken) lastPressTaken = presses[before];
    presses.erase(presses.begin() + long(before));
}
// Removes the queued events `gone` picks, and their presses' serials.
template <typename Gone> void RemoveQueued(Gone gone)
{
    auto& q = Queue();
    auto& presses = QueuedPresses();
    std::deque<NQPEvent> kept;
    std::deque<uint32_t> keptPresses;
    size_t press = 0;
    for (const NQPEvent& e : q) {
        const bool isPress = IsPress(e);
        if (!gone(e)) {
            kept.push_back(e);
            if (isPress && press < presses.size()) keptPresses.push_back(presses[press]);
        }
        if (isPress) ++press;
    }
    q.swap(kept);
    presses.swap(keptPresses);
}
} // namespace

uint32_t NQP_LastPressTaken()
{
    return lastPressTaken;
}

bool NQP_PressPath(uint32_t press, size_t from, std::vector<NQPPathPoint>* points, bool* released)
{
    for (const PressPath& path : Paths()) {
        if (path.press != press) continue;
        if (points && from < path.points.size())
            points->insert(points->end(), path.points.begin() + long(from), path.points.end());
        if (released) *released = path.released;
        return true;
    }
    if (released) *released = false;
    return false;
}

void NQPI_SetTakenProc(NQPI_TakenProc proc)
{
    takenProc = proc;
}

void NQP_PostEvent(const NQPEvent& event)
{
    NQPEvent e = event;
    if (e.when == 0) e.when = NQP_TickCount();
    FollowPath(e);
    auto& q = Queue();
    // A movement right behind another of the same window and kind is one,
    // at the later place, moved by both: its press's path keeps both places.
    const bool motion =
        e.eventClass == kNQPClassMouse && (e.kind == kNQPMouseMoved || e.kind == kNQPMouseDragged);
    if (motion && !q.empty()) {
        NQPEvent& last = q.back();
        if (last.eventClass == kNQPClassMouse && last.kind == e.kind && last.window == e.window) {
            const float deltaH = last.deltaH + e.deltaH, deltaV = last.deltaV + e.deltaV;
            last = e;
            last.deltaH = deltaH;
            last.deltaV = deltaV;
            return;
        }
    }
    q.push_back(e);
}

bool NQP_NextEvent(NQPEvent* event)
{
    auto& q = Queue();
    if (q.empty()) return false;
    NQPEvent e = q.front();
    if (IsPress(e)) PressLeaves(q, 0, true);
    q.pop_front();
    if (takenProc) takenProc(&e);
    if (event) *event = e;
    return true;
}

bool NQP_EventAvail()
{
    return !Queue().empty();
}

bool NQP_EventKindQueued(uint16_t mask)
{
    return NQP_PeekEventOfKind(mask, nullptr);
}

bool NQP_PeekEventOfKind(uint16_t mask, NQPEvent* event)
{
    for (const NQPEvent& e : Queue())
        if (e.what < 16 && (mask & (1u << e.what))) {
            if (event) *event = e;
            return true;
        }
    return false;
}

int NQP_QueueLength()
{
    return int(Queue().size());
}

void NQP_FlushEvents(uint16_t mask)
{
    RemoveQueued([mask](const NQPEvent& e) { return e.what < 16 && (mask & (1u << e.what)); });
}

bool NQP_NextEventMatching(uint16_t mask, NQPEvent* event)
{
    auto& q = Queue();
    // The classic mask: bit n for kind n, and bit 10 for high-level events.
    auto wanted = [mask](const NQPEvent& e) {
        if (e.what == kNQPHighLevelEvt) return (mask & 0x0400) != 0;
        return e.what != kNQPNullEvent && e.what < 16 && (mask & (1u << e.what)) != 0;
    };
    auto it = std::find_if(q.begin(), q.end(), wanted);
    if (it == q.end()) return false;
    NQPEvent e = *it;
    if (IsPress(e)) PressLeaves(q, size_t(it - q.begin()), true);
    q.erase(it);
    if (takenProc) takenProc(&e);
    if (event) *event = e;
    return true;
}

void NQPI_RemoveWindowEvents(NQPWindow* window)
{
    RemoveQueued([window](const NQPEvent& e) { return e.window == window; });
}

// ---- dispatcher -------------------------------------------------------------

struct NQPHandler
{
    NQPTarget* target;
    uint32_t eventClass, kind;
    NQPEventHandlerProc proc;
    void* userData;
};

struct NQPTarget
{
    NQPTarget* parent = nullptr;
    NQPTarget* focus = nullptr;
    std::vector<NQPHandler*> handlers; // oldest first
    NQPEventHandlerProc standardProc = nullptr;
    void* standardData = nullptr;
};

namespace {
// Handlers and targets may be removed by a handler while an event is being
// sent; they are freed only when no send is running.
// Built on first use: other files' static initialisers may install handlers.
struct Registry
{
    std::unordered_set<NQPHandler*> liveHandlers;
    std::unordered_set<NQPTarget*> liveTargets;
    std::vector<NQPHandler*> deadHandlers;
    std::vector<NQPTarget*> deadTargets;
};
Registry& R()
{
    static Registry registry;
    return registry;
}

int sendDepth = 0;

void Reap()
{
    if (sendDepth) return;
    for (auto* h : R().deadHandlers)
        delete h;
    for (auto* t : R().deadTargets)
        delete t;
    R().deadHandlers.clear();
    R().deadTargets.clear();
}
} // namespace

NQPTarget* NQP_ApplicationTarget()
{
    static NQPTarget* app = [] {
        auto* t = new NQPTarget;
        R().liveTargets.insert(t);
        return t;
    }();
    return app;
}

NQPTarget* NQP_NewTarget(NQPTarget* parent)
{
    auto* t = new NQPTarget;
    t->parent = parent ? parent : NQP_ApplicationTarget();
    R().liveTargets.insert(t);
    return t;
}

void NQP_DisposeTarget(NQPTarget* target)
{
    if (!target || target == NQP_ApplicationTarget() || !R().liveTargets.count(target)) return;
    for (auto* h : target->handlers) {
        R().liveHandlers.erase(h);
        R().deadHandlers.push_back(h);
    }
    target->handlers.clear();
    for (auto* t : R().liveTargets) {
        if (t->parent == target) t->parent = target->parent;
        if (t->focus == target) t->focus = nullptr;
    }
    R().liveTargets.erase(target);
    R().deadTargets.push_back(target);
    Reap();
}

NQPTarget* NQP_TargetParent(NQPTarget* target)
{
    return target ? target->parent : nullptr;
}

void NQP_SetStandardHandler(NQPTarget* target, NQPEventHandlerProc proc, void* userData)
{
    if (!target) return;
    target->standardProc = proc;
    target->standardData = userData;
}

void NQPI_SetFocusTarget(NQPTarget* windowTarget, NQPTarget* focus)
{
    if (windowTarget) windowTarget->focus = focus;
}

NQPHandler* NQP_InstallEventHandler(NQPTarget* target, uint32_t eventClass, uint32_t kind,
                                    NQPEventHandlerProc proc, void* userData)
{
    if (!target || !proc || !R().liveTargets.count(target)) return nullptr;
    auto* h = new NQPHandler{target, eventClass, kind, proc, userData};
    target->handlers.push_back(h);
    R().liveHandlers.insert(h);
    return h;
}

void NQP_RemoveEventHandler(NQPHandler* handler)
{
    if (!handler || !R().liveHandlers.count(handler)) return;
    auto& v = handler->target->handlers;
    v.erase(std::remove(v.begin(), v.end(), handler), v.end());
    R().liveHandlers.erase(handler);
    R().deadHandlers.push_back(handler);
    Reap();
}

int32_t NQP_SendEvent(NQPTarget* target, const NQPEvent* event)
{
    if (!target || !event || !R().liveTargets.count(target)) return kNQPEventNotHandled;
    ++sendDepth;
    std::vector<NQPTarget*> chain;
    for (NQPTarget* t = target; t && R().liveTargets.count(t); t = t->parent)
        chain.push_back(t);
    int32_t result = kNQPEventNotHandled;
    for (NQPTarget* t : chain) {
        if (!R().liveTargets.count(t)) continue;
        std::vector<NQPHandler*> hs(t->handlers.rbegin(), t->handlers.rend()); // newest first
        for (NQPHandler* h : hs) {
            if (!R().liveHandlers.count(h) || h->eventClass != event->eventClass || h->kind != event->kind)
                continue;
            if (h->proc(t, event, h->userData) != kNQPEventNotHandled) {
                result = 0;
                break;
            }
        }
        if (result == 0) break;
    }
    if (result != 0) {
        for (NQPTarget* t : chain) {
            if (!R().liveTargets.count(t) || !t->standardProc) continue;
            if (t->standardProc(t, event, t->standardData) != kNQPEventNotHandled) {
                result = 0;
                break;
            }
        }
    }
    --sendDepth;
    Reap();
    return result;
}

int32_t NQP_DispatchEvent(const NQPEvent* event)
{
    if (!event) return kNQPEventNotHandled;
    NQPTarget* target = NQP_ApplicationTarget();
    if (NQPTarget* w = NQP_GetWindowTarget(event->window)) {
        target = w;
        if (event->eventClass == kNQPClassKeyboard && w->focus && R().liveTargets.count(w->focus))
            target = w->focus;
    }
    return NQP_SendEvent(target, event);
}

// ---- keyboard and mouse state ---------------------------------------------

namespace {
std::map<uint32_t, uint8_t> heldKeys; // physical key -> Mac key code
bool capsLocked = false;
uint16_t currentModifiers = 0;
bool buttonDown = false;
bool controlFromButton = false;
constexpr uint8_t kControlKeyPosition = 59;
NQPPoint mousePoint = {0, 0};
} // namespace

void NQPI_KeyPressed(uint32_t physicalKey, uint8_t macKey)
{
    if (macKey < 128) heldKeys[physicalKey] = macKey;
}
// Holds that a mouse button set: one per modifier, apart from any physical key.
constexpr uint32_t kFollowedKey = 0xC0000000u;

void NQPI_KeyReleased(uint32_t physicalKey, uint8_t macKey)
{
    heldKeys.erase(physicalKey);
    heldKeys.erase(kFollowedKey | macKey);
}
// A modifier's press or release can reach another program or a dialog, and
// a focus change clears the map while a key stays down: the button's own
// record of the modifiers is then the truth, so that a drag with Option held
// is the hand's however the key map lost it.
void NQPI_FollowModifierKeys(uint16_t modifiers)
{
    static constexpr struct
    {
        uint16_t bit;
        uint8_t mac;
    } kModifierKeys[] = {{kNQPCmdKey, 55}, {kNQPShiftKey, 56}, {kNQPOptionKey, 58}, {kNQPControlKey, 59}};
    for (const auto& m : kModifierKeys) {
        const bool held = NQPI_MacKeyHeld(m.mac);
        if ((modifiers & m.bit) && !held)
            heldKeys[kFollowedKey | m.mac] = m.mac;
        else if (!(modifiers & m.bit) && held)
            std::erase_if(heldKeys, [&](const auto& key) { return key.second == m.mac; });
    }
}
bool NQPI_MacKeyHeld(uint8_t macKey)
{
    for (auto& [phys, mac] : heldKeys)
        if (mac == macKey) return true;
    return false;
}
void NQPI_SetCapsLock(bool on)
{
    capsLocked = on;
}
bool NQPI_CapsLock()
{
    return capsLocked;
}
void NQPI_SetModifiers(uint16_t modifiers)
{
    currentModifiers = modifiers;
}
void NQPI_SetControlFromButton(bool held)
{
    controlFromButton = held;
}

void NQPI_SetButton(bool down)
{
    buttonDown = down;
}
void NQPI_SetMouse(NQPPoint where)
{
    mousePoint = where;
}

void NQP_GetKeys(uint8_t keyMap[16])
{
    NQPI_TestInputRead();
    std::fill(keyMap, keyMap + 16, 0);
    for (auto& [phys, mac] : heldKeys)
        keyMap[mac >> 3] |= uint8_t(1u << (mac & 7));
    if (capsLocked) keyMap[57 >> 3] |= uint8_t(1u << (57 & 7));
    // The right button is a press with Control held, in the key map too.
    if (controlFromButton) keyMap[kControlKeyPosition >> 3] |= uint8_t(1u << (kControlKeyPosition & 7));
}

bool NQP_AnyKeyDown()
{
    uint8_t map[16];
    NQP_GetKeys(map);
    for (uint8_t b : map)
        if (b) return true;
    return false;
}

uint16_t NQP_CurrentModifiers()
{
    NQPI_TestInputRead();
    return currentModifiers;
}
bool NQP_Button()
{
    NQPI_TestInputRead();
    return buttonDown;
}
NQPPoint NQP_GlobalMouse()
{
    NQPI_TestInputRead();
    return mousePoint;
}

void NQP_ClearKeyMap()
{
    heldKeys.clear();
    currentModifiers &= kNQPAlphaLock;
}
