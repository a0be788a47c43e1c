// The editor's entry and main program: its identity and hooks, the engine
// services, the game and its files, and everything the rest of the editor
// draws with; then the main loop, and the way out.
#pragma once

#include <string>
#include <vector>

#include "NQ_ColorTables.h"
#include "NQ_FileClass.h"
#include "NQ_FreeType.h"
#include "NQ_Launcher.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"

class ImageGL;

// The creator code of the game and the name of its application folder.
constexpr OSType kGameCreatorCode = FourCC("TNH\xC6");
extern const char kGameApplicationName[]; // "Tarnhollow.app"

// The whole run: the command line read (--help and --version end it there,
// and paths an editor that already runs takes end it too), StartEditor,
// MainProgram, the preferences saved, Shutdown. Returns only when the
// command line ended it.
int EditorMain(int argc, char** argv);
// The entry's steps before the main program: identity, hooks, engine
// services, the splash, the preferences, the menu bar, sound and the wheel.
void StartEditor();

// The main program: StartMainProgram, the paths of the command line opened,
// the main loop until the quit flag is set, FinishMainProgram.
void MainProgram(const std::vector<std::string>& paths = {});
void StartMainProgram();
void FinishMainProgram();

// Reads the key mask, the built-in key and the options key from the bundle's
// settings file. A missing key, or one that is not 9 characters, is fatal.
void LoadBuiltInKeys();

// Finds the game and its files and fills the path globals.
void SetupFilesAndFolders();
// Asks the user to locate the game, opening in `defaultLocation` (an 'fsrf'
// descriptor; null or empty: the home folder) with the game selected when it
// is there. On success mainApplFILE holds it; Cancel ends the program.
void FindMainApplicationDialog(AEDesc* defaultLocation);
// The item filter of that dialog: true shows the item. Files are never shown
// (the editor opens no documents); plain folders are; of packages, only the
// game application.
Boolean NavLaunchServicesFilterProc(AEDesc* item, void* info, void* userData, SInt16 filterMode);
// Whether the item may end that dialog: an application of the game's type and creator.
bool IsGameApplication(const char* path);
// A new 'fsrf' descriptor holding the reference (null when there is none).
void AEDescOfFSRef(const FSRef* ref, AEDesc* desc);

// The colour table `name` of the game's graphics file: null when the file
// does not read as a colour table. A missing file is fatal.
void LoadCLUT(CTabHandle* table, const char* name);
// The bundle's "Fonts/<name>", else "Fonts/<name>.ttf": 0, or -1 with no face.
SInt16 LoadGameFont(FT_Face* face, const char* name);

// The game's "Shadows CLUT" into shadowsCLUT and shadowsPMAP, and the alpha
// greys. A table that is missing or has fewer than 31 colours is fatal.
void LoadShadowColours();
// shadowRGB (each shadow colour as a 16-bit pixel gives it back), the shadow
// table and the view tables.
void MakeShadowTables();
// The nine slices of a picture placed into build32PMAP, into navArrowPICT.
void LoadNavigationPictures(const std::string& path);
// The four view tables from the shadow colours (shadowRGB, and the pixels
// BuildShadowTable left in row 0 of previewPMAP).
void BuildViewTables();
