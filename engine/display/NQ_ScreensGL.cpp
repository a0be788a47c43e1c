// The list of open GL screens, walked once a pass.
#include "NQ_ScreensGL.h"

#include <iterator>
#include <list>
#include <new>

#include "NQ_EventHandler.h"
#include "NQ_Globals.h"

namespace {

typedef std::list<ScreenGL*> ScreenList;

ScreenList* screenLIST = nullptr; // made by the first listing, never freed
ScreenGL* frontScreen = nullptr;
// The entry the running ProcessScreens walk goes on with, so that taking
// entries off the list inside a Process never leaves the walk on a freed node.
ScreenList::iterator* walkNEXT = nullptr;

void FlushInputEvents()
{
    NQFlushEvents(kMouseAndKeyEvents, 0, &theEVENT);
}

} // namespace

ScreenGL::ScreenGL() : open(0), flag(0), idNum(-1), bounds{32, 32, 272, 352}, flag2(0), closed(0) {}

ScreenGL::~ScreenGL()
{
    // A destroyed screen must not be reached by the next pass.
    RemoveFromScreensList(this);
    if (frontScreen == this) frontScreen = nullptr;
}

void ScreenGL::Open(UInt8 moveToFront)
{
    AddToScreensList(this);
    if (moveToFront) MoveToFront();
    open = 1;
    closed = 0;
    // The click or key that opened the screen is not seen again in this pass.
    FlushInputEvents();
}

void ScreenGL::Close()
{
    RemoveFromScreensList(this);
    open = 0;
    closed = 1;
    SetFrontScreen();
    FlushInputEvents();
    FlushUserInput();
}

void ScreenGL::MoveToFront()
{
    RemoveFromScreensList(this);
    AddToScreensList(this);
    frontScreen = this;
}

bool ScreenGL::IsFront() const
{
    return open && frontScreen == this;
}

void AddToScreensList(ScreenGL* screen)
{
    try {
        if (!screenLIST) screenLIST = new ScreenList;
        screenLIST->push_back(screen);
    } catch (const std::bad_alloc&) {
        // The screen stays unlisted and is never processed.
    }
}

void RemoveFromScreensList(ScreenGL* screen)
{
    if (!screenLIST) return;
    for (auto it = screenLIST->begin(); it != screenLIST->end();) {
        if (*it != screen) {
            ++it;
            continue;
        }
        if (walkNEXT && *walkNEXT == it) ++*walkNEXT;
        it = screenLIST->erase(it);
    }
}

void SetFrontScreen()
{
    frontScreen = screenLIST && !screenLIST->empty() ? screenLIST->back() : nullptr;
}

void ProcessScreens()
{
    if (!screenLIST) return;
    ScreenList::iterator next;
    ScreenList::iterator* outer = walkNEXT;
    walkNEXT = &next;
    for (auto it = screenLIST->begin(); it != screenLIST->end(); it = next) {
        next = std::next(it);
        if ((*it)->IsOpen()) (*it)->Process();
    }
    walkNEXT = outer;
}

void DrawScreens()
{
    if (!screenLIST) return;
    for (ScreenGL* screen : *screenLIST)
        if (screen->IsOpen()) screen->Draw();
}

bool AnyScreenOpen()
{
    if (!screenLIST) return false;
    for (ScreenGL* screen : *screenLIST)
        if (screen->IsOpen()) return true;
    return false;
}

SInt16 CountScreensWithIDNum(SInt16 id)
{
    if (!screenLIST) return 0;
    SInt16 n = 0;
    for (ScreenGL* screen : *screenLIST)
        if (screen->GetIDNum() == id) ++n;
    return n;
}

SInt16 CountScreensWithIDString(const char* text)
{
    if (!screenLIST || !text) return 0;
    SInt16 n = 0;
    for (ScreenGL* screen : *screenLIST)
        if (screen->GetIDString() == text) ++n;
    return n;
}
