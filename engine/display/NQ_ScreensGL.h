// GL screens: the content of one palette window, and the list of open screens
// whose Process runs once a main-loop pass.
#pragma once

#include <string>
#include <vector>

#include "NQ_Types.h"

// Screens have no virtual destructor: each is destroyed through its own type.
class ScreenGL
{
  public:
    ScreenGL();
    ~ScreenGL();
    ScreenGL(const ScreenGL&) = delete;
    ScreenGL& operator=(const ScreenGL&) = delete;

    // Lists and opens the screen; with moveToFront 0 a listed screen is listed again.
    void Open(UInt8 moveToFront);
    void Close();
    void MoveToFront();
    UInt8 IsOpen() const { return open; }
    bool IsFront() const;
    SInt16 GetIDNum() const { return idNum; }
    std::string GetIDString() const { return idString; }

    virtual void Process() {}
    virtual void Draw() {}

  protected:
    UInt8 open;
    UInt8 flag;
    SInt16 idNum;
    std::string idString;
    std::vector<Rect*> rects; // entries not owned
    Rect bounds;
    UInt8 flag2;
    UInt8 closed;
    std::string text;
};

void ProcessScreens();
void DrawScreens();
bool AnyScreenOpen();
SInt16 CountScreensWithIDNum(SInt16 id);
SInt16 CountScreensWithIDString(const char* text);
void AddToScreensList(ScreenGL* screen);
void RemoveFromScreensList(ScreenGL* screen);
void SetFrontScreen();
