// The program's main preference file: one property list in the program's
// Application Support folder holding the engine's keys, the audio settings
// and whatever keys the application adds to the same tree.
#pragma once

#include <string>

#include "NQ_InterfaceBuilder.h"
#include "NQ_Types.h"

class PlistTag;

class MainPrefs
{
  public:
    MainPrefs();

    // The file's name without ".plist"; set before Load and Save.
    void SetFileName(const char* name);
    // Reads the file into `tree` and takes the engine's keys and the audio
    // settings from it; keys the file lacks keep their values. 0; -1 no file
    // name and -2 no tree (both fatal); -3 no file: the defaults are set and
    // the tree stays empty. A file that is not a property list loads nothing
    // and still gives 0.
    short Load(PlistTag* tree);
    // Adds the engine's keys and the audio settings to `tree` and writes it
    // whole. 0; -1 and -2 as for Load; -3 when the file cannot be written,
    // the old file then staying as it was.
    short Save(PlistTag* tree);
    // Adds the engine's keys and the audio settings to `tree`, as Save does.
    void AddKeys(PlistTag* tree);
    void Defaults(Boolean fullScreen);
    Boolean FullScreen();

    Byte fullScreen;
    Byte altGraphics; // not saved
    std::string fileName;
    Byte monitorMode;

  private:
    // The file's path, or empty when there is no place for it.
    std::string FilePath();
    // 0, or the result of Load and Save when no file name is set or no tree given.
    short CheckReady(PlistTag* tree) const;
};

extern MainPrefs mainPREFS;
// Set by the application when its preference file was missing at load.
extern Byte prefsNEW;

// The "Online Prefs" dictionary, written only for programs that set the
// online-preferences flag of the application record.
void SaveOnlinePrefs(PlistTag* tree);
void LoadOnlinePrefs(PlistTag* tree);
void NewOnlinePrefs();
void DefaultPrefs(Boolean fullScreen);
void CheckPrefsLockedVolume();

// ---- the preferences windows ---------------------------------------------------------

// The engine's preferences window "Main Prefs": full screen, the graphics
// choice and buttons for the program's other settings windows; a button
// "Online", "Game" or "Keys" is added, and the window widened by 64 points,
// for each of those the program has. OK stores the full-screen box in
// mainPREFS.fullScreen and the graphics choice in altGraphics; Cancel
// stores nothing. Gives the command of the button that ended it.
OSType MainPrefsDialog(short unused);
// The handler of its buttons: 'game', 'keys' and 'rumb' open their windows;
// 'ok  ', 'not!' and 'quit' end it.
void MainPrefsDialogHandler(WindowRef window, UInt32 command, ControlPartCode part);
extern DialogHandler mainPrefsDialogHandlerUPP;

// The window "Online Settings" (a sheet of `parent` when given): server and
// player settings on two tabs, the port a whole number. It stores nothing.
// Gives the command of the button that ended it.
OSType OnlinePrefsDialog(WindowRef parent);
