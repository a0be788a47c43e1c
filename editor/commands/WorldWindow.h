// View > World: every level of the open levels file on one map in a window
// of its own, laid out by the exits that join them (NQ_World.h), each level
// drawn as its picture a pixel a cell, kept and made again only for a level
// that changed or was saved. The side exits are drawn as links between the
// levels' edges, the doors as arrows, the faults red and listed under the
// map. The levels open in windows are followed: the current one framed, one
// with unsaved changes marked.
//
// By the mouse: a click selects a level, a double-click opens it, a drag
// moves it (the place kept in the levels file's places file), a drag on the
// empty map scrolls it, the wheel scrolls (Ctrl: zooms); a click on an entry
// of the list opens its level at the exit's marker, the marker selected.
// By the keys, the world holding the keyboard: the arrows go from level to
// level along the exits (Shift: scroll; Alt: move the level a cell, Shift+Alt
// a room), Return opens, Tab goes to the list and back, N then an arrow makes
// a new level beside the selected one on that side, + and - zoom, W the whole
// world, Escape or F6 gives the keyboard back to the level window. A reader
// hears each level's name, its exits and its faults, and the list.
#pragma once

#include <string>

#include "NQ_Types.h"

// View > World: shows the world of the open levels file, or hides it when shown.
void Menu_World();
bool WorldShown();
bool IsWorldWindow(WindowRef window);
// Whether the world window holds the keyboard: Close, Undo and the View
// menu's scales then act on it.
bool WorldHoldsKeyboard();
// Hidden (its close box, File > Close while it holds the keyboard), kept for View > World.
void CloseWorld();
// The world's share of a pass: its pictures kept up with the open levels and
// their saves, and the window drawn again where that or the view changed.
// Another program's changes to its files are looked at when the system tells
// of them.
void WorldPass();
// Whether the world shows files the system cannot tell it of, which it then
// looks at in its passes, about once a second.
bool WorldLooksEveryTick();
// The keys of this pass typed in the world window (see above); a key taken
// is used up, the others go on.
void WorldKeys();
// A press in the world window's content at (h, v), followed until its release.
void WorldClick(SInt16 h, SInt16 v);
// The wheel over the world window: `steps` away from the designer scroll up
// (with Shift, left); with Ctrl they zoom in about (h, v).
void WorldWheel(SInt32 steps, bool zoom, bool across, SInt16 h, SInt16 v);
// The View menu's scales while the world holds the keyboard: twice as
// large, half as large, a pixel a cell, and the whole world.
enum class WorldZoomStep { kIn, kOut, kActualSize, kWholeWorld };
void WorldZoom(WorldZoomStep step);
// Edit > Undo while the world holds the keyboard: the last level moved or
// made beside another taken back. False when there is nothing to take back.
bool WorldUndo();
// Edit > Redo while the world holds the keyboard: the last step Undo took
// back put back. False when there is nothing to put back, or after saying why.
bool WorldRedo();
// A new level beside the level `name` (Mac Roman) on its side `side`
// (kWorldLeft ..): asks its name, makes it of the same size and piece sets,
// links the two side exits both ways and opens it. True when made.
bool NewLevelBeside(const std::string& name, int side);
// File > Export World as Image: the whole world written as a PNG picture.
void Menu_ExportWorldImage();
// Writes the world as the window shows it whole to `path`: true when
// written, else an alert said why.
bool ExportWorldImage(std::string path);
