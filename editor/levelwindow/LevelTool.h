// The level window's tools, each an object of one interface: what it does at
// a press (of the pointer, or of Space at the keyboard cursor), along the
// press's path while the button is held, at the release and with the keys;
// what frame it shows over the view, its pointer and its name. The window's
// pass (LevelEditorLoop) hands the tool of the moment each press and then, a
// pass at a time, the rest of it: no tool waits for the button in a loop of
// its own.
//
// A new tool is a class of this interface in a file of its own (as ToolHand.h
// and ToolHand.cpp), named in the table of ToolOf (LevelTools.cpp).
#pragma once

#include <string>

#include "NQ_Cursors.h"
#include "NQ_Types.h"

class LevelEditor;

class LevelTool
{
  public:
    virtual ~LevelTool();

    // What the tool shows where the pointer is over the view: nothing, the
    // brush's frame, or a frame of one cell.
    enum class Frame { kNone, kBrush, kOneCell };
    virtual Frame FrameShown() const = 0;
    // The tool as the status strip names it after "tool: " ("Stamp", "Hand").
    virtual std::string Words(const LevelEditor& editor) const = 0;
    // The pointer over the view; null for the arrow.
    virtual CCrsrHandle Cursor(const LevelEditor& editor, bool pressed) const = 0;

    // A press at the window point `at`, the frame placed there already; a
    // key's press (`byKey`) is at the keyboard cursor and has no path. True
    // when the press goes on along the pointer's path: Along is then called
    // each pass until the path's end, and Release after it.
    virtual bool Press(LevelEditor& editor, Point at, bool byKey) = 0;
    // A press over the view as the window's pass finds it, rather than as a
    // click in its content: true when the press goes on, as Press's.
    virtual bool PassPress(LevelEditor&) { return false; }
    // One pass of the press under way: the pointer's path since the last
    // pass followed; false once the press has come to its release.
    virtual bool Along(LevelEditor&) { return false; }
    // Escape while the press is under way: true when the press takes it
    // (and ends at the next Along), before the window does.
    virtual bool Cancel(LevelEditor&) { return false; }
    // The press's end, after its last Along.
    virtual void Release(LevelEditor&) {}
    // The keys of the pass that are the tool's own; each taken is used up.
    virtual void Keys(LevelEditor&) {}

  protected:
    // The press of a tool that paints with the brush, taken before any
    // stroke: Control held picks up (as the Mac's Control-click did) and a
    // fill mode fills. True when the press was taken so; `goesOn` then tells
    // whether it goes on as a Box Fill drag (FollowBoxFill) to its release.
    static bool PickedUpOrFilled(LevelEditor& editor, bool byKey, bool* goesOn);
};
