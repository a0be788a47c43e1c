// The level editor of one level window, and the editor's sound operations,
// which the GL palettes use as well.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "NQ_ArrayClass.h"
#include "NQ_Audio.h"
#include "NQ_Cursors.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_LevelConflicts.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_Types.h"
#include "LevelsSweep.h"
#include "LevelHistory.h"
#include "LevelOverview.h"
#include "LevelRegion.h"
#include "RandomBrush.h"
#include "Stroke.h"

class Level;
class LevelExtra;
class PlistTag;
struct L_WindowData;

// The level's "Piece Params" dictionaries by cell, kept beside the list
// (PieceParams.h keeps them together): a fill, a paste or a move finds, adds
// and drops each cell's in constant time instead of a search of the list.
struct CellParamsIndex
{
    PlistTag* root = nullptr; // the list it was made from
    UInt32 children = 0;      // that list's length, as the index knows it
    std::unordered_map<SInt32, PlistTag*> byCell;
    bool duplicates = false; // a key stands twice in the list (a file may hold that)
};

class LevelEditor
{
  public:
    SInt8 layer; // current layer, 0 .. the level's layers - 1
    // What this window shows and protects, bit n for layer n: the window's,
    // never the level's, so the saved file, the preview and Test Run show all.
    UInt16 hiddenLayers = 0;
    UInt16 lockedLayers = 0;
    bool dimOtherLayers = false; // the layers but the current one drawn veiled
    // The layers the tile cache was filled without, so that a change of what
    // is drawn refills it once, never each frame.
    UInt16 cacheHidden = 0;
    // The piece Find Piece found (0: none yet) and the placement last shown.
    UInt16 foundPiece = 0;
    SInt8 foundLayer = -1;
    SInt32 foundCell = -1;
    // The cells a merge left in conflict (the list beside the level file), in
    // reading order: framed in the view and the overview and visited by Find
    // Next until the level is saved.
    std::vector<ConflictCell> conflicts;
    // A merge's list of conflicts lies beside the level, believed: saving the
    // level as it is answers it, so Save stays on until the level is saved.
    bool mergeListed = false;
    // What the last look at the open levels' files saw of that list ("" none),
    // so that a list that comes while the level's bytes stay is read once.
    std::string mergeListSeen;
    // The cells a terrain stroke or fill gave the nearest piece, none of its
    // set matching the terrain around them, in the order of their cells:
    // framed in the view while each holds the piece placed, until the next
    // terrain stroke or fill.
    struct NearestCell
    {
        SInt32 cell;
        SInt8 layer;
        UInt16 piece;
    };
    std::vector<NearestCell> nearestCells;
    // Which placement that is (from 1) of how many, as Find Next says, while
    // the level is as it was counted (editGeneration then).
    SInt32 foundOrdinal = 0, foundTotal = 0;
    UInt32 foundGeneration = 0;
    SInt8 buffW, buffH;     // brush size in pieces: 1..20 by 1..15
    UInt16 firstChosen;     // first piece of the palette selection; 0xFFFF none
    UInt8 changed;          // the level has unsaved changes
    UInt32 editGeneration;  // bumped by every change to the level, undo and redo included
    UInt8 showBrush;        // the frame shows the buffer's pieces, not the level under it
    UInt8 tool;             // 0 stamp, 1 pick up, 2 piece parameters, 3 hand, 4 select
    UInt8 paletteTool;      // the tool chosen in the tools palette
    Rect portRect;          // the window's port rectangle
    RgnHandle portRgn;      // portRect as a region: the clip and mask of brush drawing
    PixMapHandle iconsPmap; // five 32 x 32 draw-property icons side by side
    ALSound resizeSnd, pickupSnd, editSnd, smallSnd, switchSnd;
    CCrsrHandle scrollCursor, dragCursor, paramsCursor, pickupCursor;
    WindowRef window;
    Level* level;
    LevelExtra* levelExtra;
    Rect frame;     // the brush frame, window coordinates
    Rect prevFrame; // the brush-size rectangle drawn last
    // A new window draws no brush frame until the mouse moves or is pressed:
    // the last mouse position belongs to the window it was in.
    UInt8 frameHeld;
    Point frameHeldAt;
    // The Terrain tool's frame, as the pass found the tool: one cell showing
    // the level, framed in `terrainColour` where `terrainColoured`.
    bool terrainFrame = false, terrainColoured = false;
    RGBColor terrainColour{0, 0, 0};
    Rect cellRects[20][15];
    Rect chosenRect; // the palette selection, palette-window coordinates
    UInt8 active;
    Array<long> pieceBuff; // 20 x 15, entry = column + row x 20
    // The brush is the eraser the designer chose (E), until a piece, a
    // pick-up or a layer fills or empties it again: a brush emptied any other
    // way never turns the Terrain tool into an eraser.
    bool eraserChosen = false;
    const PixMap* portBits; // the window port's map
    SInt8 curPset;          // the current piece-set slot of the level
    SInt8 setStepPast;      // [ (-1) or ] (1) found no set beyond the current one, until the next key
    SInt16 buffCount;
    RandomBrush randomBrush;           // with pieces, each stamped cell takes one of them
    Array<unsigned char> stampChanged; // one byte per level cell
    Array<unsigned char> hasParams;    // one flag per level cell: the cell has parameters
    CellParamsIndex paramsIndex;       // the cells' dictionaries, flagged in hasParams
    LevelHistory history;              // the level's steps, to undo and redo
    SInt32 viewDivisor;                // the view shows the level at 1 / viewDivisor
    LevelOverview overview;            // the whole level at a pixel a cell
    // The Select tool's cells, and a block carried under the pointer (a paste
    // or a move) with where it would land.
    CellRect selection;
    bool carrying = false;
    CellRect carried;
    const CellBlock* carriedBlock = nullptr; // the pieces shown where it would land
    // The cells whose outlines (and carried pieces) the build map holds: a
    // partial redraw takes them in, so that what moved since goes.
    CellRect outlined;
    // Keyboard mode: a cell cursor, moved by keys, stands for the pointer
    // (LevelView maps it), and Shift with the arrows selects from the anchor.
    bool keyboardMode = false;
    SInt32 cursorColumn = 0, cursorRow = 0;
    SInt32 anchorColumn = -1, anchorRow = -1;
    // The level's edges the cursor's last move was stopped at (LevelKeyboard's kEdge bits).
    UInt8 edgesReached = 0;
    // The pieces palette's highlighted piece (palette cells) and the corner a
    // block grows from with Shift.
    SInt32 paletteColumn = 0, paletteRow = 0;
    SInt32 paletteAnchorColumn = -1, paletteAnchorRow = -1;
    // Words for an act that changed nothing to be seen (a fill over what was
    // there already), or that placed a terrain's nearest piece: shown first in the status strip, where a
    // reader hears them, until the next press or key after the pass that showed them.
    std::string notice;
    bool noticeShown = false;
    // What the designer was told of the level's file another program changed
    // (LevelFilesOnDisk), each told once: changes kept over a newer file, the
    // file gone, a version that does not read (`unread`, not read again).
    struct DiskNews
    {
        bool changedTold = false, goneTold = false, unreadTold = false;
        bool unreadKnown = false;
        FileSeen unread;
    } disk;

    LevelEditor();
    ~LevelEditor();
    LevelEditor(const LevelEditor&) = delete;
    LevelEditor& operator=(const LevelEditor&) = delete;

    // Releases the cursors, the sounds' buffers, the icon strip and the port region.
    void Dispose();
    // Binds the editor to a level window; nothing for a null window.
    void SetWindow(WindowRef newWindow);
    // Marks the level changed and enables Save and Revert. A change made
    // outside a step of the history ends the history.
    void LevelChanged();
    // Whether Save has something to do: unsaved changes, or a merge's list to end.
    bool Saveable() const { return changed || mergeListed; }
    // A beep, and the notice that `what` ("Flood Fill") changed nothing, and why
    // as the brush tells it: empty, or holding what the cells held already
    // (`why`, where given, tells it instead).
    void SayNothingChanged(const char* what, const char* why = nullptr);
    // A beep, and the notice of why a press, a key or a command did nothing
    // and what to do instead (`words`), first in the status strip, where a
    // reader hears it: a machine without sound hears no beep.
    void SayRefused(const std::string& words);
    // The requirements check, then the level file written: 0 when saved,
    // -1 when the check refused it or the write failed (changed stays set).
    SInt16 SaveLevel();
    // Writes the level into the temporary folder for the preview: the save's result.
    SInt16 SavePreviewLevel();
    // Reloads the level from its file, keeping the scroll position; a file
    // that does not read is said in an alert, the level kept.
    void RevertLevel();
    // The level read again from `file` in place of this window's, keeping the
    // scroll position: 0, the level then drawn and its steps dropped (the
    // level as read is the saved state), or the load's error, the level in
    // memory then as it was, changes and all.
    SInt16 ReadLevelAgain(FILE* file);
    // The level just read in place of this window's: drawn into the window's maps
    // at (x, y), its sky images loaded and the per-piece flags sized to it.
    void BindLoadedLevel(L_WindowData* data, SInt16 x, SInt16 y);
    // Columns of the current piece set.
    SInt16 PiecesH();

    // The editor's share of every main-loop pass.
    void EventLoop();
    // The name the set keeps for the palette's piece under the pointer, as a
    // tool tip (`at` in palette-window coordinates, outside it for none).
    void ShowPaletteCellName(Point at, Point global);
    // A drag's tag takes over: the name goes and stays away until the pointer
    // moves to another cell with the button up.
    void SettlePaletteCellName();
    // For a pass that is left out: false when a step of the brush frame's or
    // the palette selection's blink would draw now (the whole pass must run);
    // otherwise takes the steps that draw nothing on the ticks EventLoop
    // would, so that the blinks keep their rate.
    bool TakeBlinkStepsThatDrawNothing();
    // Whether a blink shows: the brush frame under the pointer in the window,
    // or the palette selection, the program in front.
    bool BlinksInSight() const;
    // The tool that the held modifier keys choose over the palette's: Option
    // the hand, Command the parameters, Control the pick-up.
    void FollowModifierKeys();
    // The hold-to-view overlays: draw properties and masks over the palette,
    // the masks of every layer over the level.
    void PropertyOverlay();
    void PaletteMaskOverlay();
    void LevelMaskOverlay();
    // ---- the level's piece sets ----
    // Makes slot n current, kept within the level's piece sets; a slot that
    // holds no loaded set is never made current. With clear, a change of set
    // empties the stamp buffer. Moves the Piece Sets menu's check mark, fits
    // the palette window to the set and enables Prev, Next and Resize.
    void ChoosePieceSet(SInt8 n, UInt8 clear);
    // ChoosePieceSet for every slot whose set's name is `name`, byte for byte.
    void ChoosePieceSetName(const char* name, UInt8 clear);
    // Adds a set as the level's last: false (after an alert) at 10 sets, for a
    // name the level has, and when the set cannot be loaded and is kept out.
    bool AddPieceSet(const char* name);
    // Gives the level `count` sets of these names and loads them: the range
    // check's result (0, or 1 when pieces of sets no longer there were
    // removed), or kPieceSetsLoadFailed when a set could not be loaded and
    // the user kept it: the level then has its previous sets back.
    UInt8 ReInitPieceSets(SInt8 count, Array<Str31>& names);
    // The Configure Piece Sets sheet over the level window: 'ok  ' when the
    // level took the new list, else 'not!'.
    OSType ConfigurePieceSets();

    // ---- the stamp buffer ----
    // Empties the brush (all 300 entries 0), the palette selection and the
    // picked-up parameters; the brush size stays. The eraser is no longer chosen.
    void ClearBuffer();
    // Layer > Eraser (E): the brush emptied as the designer's eraser, which
    // the Terrain tool erases with too.
    void ChooseEraser();
    // Whether the brush holds nothing but 0s, which the stamp erases with.
    bool BrushErases() const;
    // Makes a layer current and clears the buffer.
    void SelectLayer(SInt8 newLayer);
    // Empties the palette selection (the palette redrawn there) and disables
    // the Pset Tools menu.
    void NullChosen();
    // The brush size, ignored unless 1..20 by 1..15; empty (0) entries of the
    // new brush become -2, nothing to stamp.
    void SetBufferSize(UInt8 w, UInt8 h);
    // One entry; a piece of another layer makes its layer current first (which
    // clears the buffer), a piece of no loaded set stores -2.
    void SetBuffer(UInt8 col, UInt8 row, long piece);
    // The layer a piece is made for; -1 for a piece of no loaded set.
    SInt8 LayerOfPiece(UInt16 piece);
    // The brush from a palette selection (24-pixel cells): pieces of other
    // layers become -2; at most 20 x 15.
    void FillBuffer(Rect* sel);
    // The brush's rectangle in its piece set's picture; also sets rectW and rectH.
    Rect GetPiecesRect();
    // The cell index under the frame's top-left corner.
    SInt32 GetSinglePieceNum();
    // The Stamps-layer piece there; 0 outside the level.
    UInt16 GetSinglePieceVal();
    // The palette selection's inverting outline, thick on a side that matches
    // the clipboard's pieces, or one round each piece of a random brush's
    // choice; drawing it twice removes it.
    void DrawOutline();
    // The palette's cells the outline frames: the selection and, with a random
    // brush, the cell of each piece of its choice that the palette's set holds.
    std::vector<Rect> OutlinedCells() const;
    // The palette drawn again under the outline at the next update.
    void InvalOutline();
    // The random brush's choice ended, its outlines taken from the palette.
    void EndRandomChoice();
    // The level's cells under the frame into the brush.
    void PickupPieces();
    // The arrows typed this pass (but in keyboard mode, where they move the
    // cursor) make the brush a column or a row wider or narrower, each its
    // own axis only.
    void ResizeBrushByKeys();
    // A stamp stroke begun where the frame stands (placed at the press, or
    // on the cursor for a key's): the press's cell stamped, one step of
    // Undo opened. False, after saying why, when the layer is locked.
    bool BeginStamp(Stroke::By by);
    // One pass of a stamp stroke: the brush stamped along the pointer's path
    // (or the cursor's moves) since the last pass; ends the stroke at its end.
    void SetPieces();
    // The stroke under way, of any tool that paints: its path, its axis
    // lock and where its brush stands.
    Stroke stroke;
    // Where the brush's first cell stands for a cell of the stroke's line:
    // the cell, kept within the cells the view shows as the frame is.
    PathCell StrokeBrushCell(PathCell line) const;
    // The cell of the view under a place of the pointer (global), wherever it lies.
    PathCell CellAtGlobal(Point global) const;
    // Where a stroke with no path reaches this pass: the cursor's cell for
    // one by keys, else the cell under the press's pointer.
    PathCell StrokeHere() const;
    // A press in the window puts the frame under the press first (releasing a
    // frame held since the window opened), so that the stroke, a pick-up or
    // the parameter tool acts where the press was, even when the mouse came
    // there with the press, before any pass had moved the frame, or has gone
    // on since (a quick click queued behind others).
    void PlaceFrameAtPress(Point press);
    // The level cell (column, row) under the frame's top-left corner.
    void FrameCell(SInt32* column, SInt32* row);
    bool InLevel(SInt32 column, SInt32 row);

    // ---- drawing ----
    // The level's layers, parameter icons and room grid into the level's
    // destination; to the window too when toWindow is set.
    void DrawWindow(UInt8 toWindow);
    // The tile cache rebuilt in full, then DrawWindow(1).
    void Redraw();
    // After a change to the cells of `area` only (of the layers `layers`,
    // bit n layer n): those cells and what lies over them drawn again and
    // sent to the window, the rest of the view kept (at full size, from the
    // tile cache; for cells enough, Redraw). With `piecesAlone` nothing but
    // the cells' pieces changed (an undo or a redo): at a pixel a cell, with
    // nothing over the cells that must go, only the pixels that change are
    // drawn and sent.
    void DrawCells(const CellRect& area, UInt16 layers = 0xFFFF, bool piecesAlone = false);
    // After the layers of `wasHidden` were hidden instead of hiddenLayers'
    // (DrawWindow's, when the view last drew them): zoomed out by piece
    // pictures, only the cells where a layer shown or hidden since shows
    // drawn again; else DrawWindow(1).
    void DrawShownLayers(UInt16 wasHidden);
    // Shows every layer but those of `hidden` (bit n: layer n): the tile
    // cache rebuilt once and the window redrawn.
    void SetHiddenLayers(UInt16 hidden);
    // Locks or unlocks the current layer.
    void ToggleLockLayer();
    // Veils the layers other than the current one, or stops.
    void ToggleDimOtherLayers();
    // The layers drawn with the level: the hidden ones and, while the others
    // are dimmed, the current one too, which is drawn over the veil.
    UInt16 LayersLeftOut() const;
    // Whether the layer (the current one by default) is locked; when it is,
    // an alert says so and how to unlock it, naming what was refused ("Clear
    // Layer").
    bool RefusedByLock(const char* what, SInt8 onLayer = -1);
    // 0 erases the brush frame, 1 draws the brush, 2 with its outline.
    void DrawFrame(char mode);
    void HideEditFrame();
    // The window's pixels of `r` (cut to the view) made the level's as
    // drawn, and sent.
    void SendBuilt(Rect r);
    // Places the frame on the cell the view shows under the mouse (or under the
    // window point `at`), and draws it.
    void SetFrame(SInt16 scrollX, SInt16 scrollY, UInt8 oneCell, const Point* at = nullptr);
    // Where the frame stands for the window point `local`: over the cell
    // under it, kept over the cells the view shows (before any axis lock).
    Rect BrushFrameAt(Point local, UInt8 oneCell) const;
    // Veils a cell of `dest` and marks it with the dot.
    void DrawPlistIcon(Rect* cell, PixMapHandle dest);

    // ---- piece-set edits (PieceSetEdits) ----
    // Wipes the block of columns x rows pieces whose top-left piece is local
    // index `first` of the set in `slot`, strips its numbers from every level
    // of the open levels file that names the set and writes the set's files.
    // The block must lie inside the set's grid. With showProgress the command
    // opens its own progress window and reads the open levels again at the
    // end; without, the caller's progress window shows the sweep and the
    // caller reads the open levels again and shows the outcome's alerts
    // (ReportSweepOutcome), which with showProgress it shows itself. The
    // levels are stripped first and the set is wiped and written only when
    // the sweep is done; a failed write of the set makes the outcome
    // kSaveFailed with no level named. With dropMarks the wiped pieces'
    // terrain marks go in the same change: a failed write of them, said,
    // makes the outcome kSaveFailed too, and nothing stands.
    SweepOutcome XPieces(char slot, UInt16 first, UInt8 columns, UInt8 rows, UInt8 showProgress,
                         bool dropMarks = false);
    // Gives the palette selection the draw property `prop` (0..9, or -1 for
    // the property computed from each piece's picture); with save the set's
    // property list is written and the open levels read again. False when it
    // did not run to the end (not ready, built-in set, save prompt cancelled,
    // failed write).
    bool SetPieceProp(SInt16 prop, UInt8 save);
    // Copies the level's mask numbers into the current set and writes its
    // property list: 0 when written, else the error (already shown).
    SInt16 SavePieceSet();
    // Write the picture, or the alpha image (only when the set has one), of
    // the set in `slot`: 0 when written (or nothing to write), else the error
    // (already shown).
    SInt16 SavePieceSetPict(char slot);
    SInt16 SavePieceSetAlpha(char slot);
    // A picture of one piece (a global number), or with -1 of the whole brush,
    // from the set's picture or its alpha map; *picture is null when none is
    // made (the caller kills it). Gives the rectangle it covers in the set's
    // picture, empty when the piece's set is not loaded.
    Rect MakePiecesPict(long piece, PicHandle* picture);
    Rect MakeAlphaPict(long piece, PicHandle* picture);
    // Releases the pictures of the level's Hidden sets and zeroes their
    // pieces' draw properties.
    void DisposeHidden();

    // ---- kept from an earlier design (LevelEditorRetired) ----
    // The old piece-set dialog: ten rows of a check box, a pop-up of the sets
    // and a "swap" button. After "Save" the level takes the rows' sets; the
    // command of the button pressed is given back.
    OSType ConfigurePieceSets_OLD();
};

// Empties every cell of the level that holds a number of the list: the
// number of cells emptied; when not 0 the level is marked changed.
SInt32 StripPieces(Level* level, Array<unsigned short>* list);

// ReInitPieceSets' result when the sets could not be loaded.
enum : UInt8 { kPieceSetsLoadFailed = 2 };
// Most piece sets one level uses.
enum { kMaxLevelPieceSets = 10 };

// The sets on disk into a menu: the open levels file's (unless it is the
// game's own), then, with withBuiltIn, "-" (after anything) and the game's
// sets. Gives the number of sets appended.
SInt16 BuildPieceSetsPopup(MenuRef menu, UInt8 withBuiltIn);
// The sets of one levels file's "Piece Sets" folder, sorted, as literal
// items; a Hidden set and one that does not load are left out. Gives the
// number appended.
SInt16 AddPieceSetsToMenu(MenuRef menu, UInt8 custom);
// Ascending by CompString: letters without case, empty names first.
void SortStringList(Array<Str255>* list, UInt8 unused);
// The handler of the Configure Piece Sets sheet.
void ConfigureDialogHandler(WindowRef window, UInt32 command, ControlPartCode part);

// Frames the rooms of the editor's level in the level's destination.
void DrawRoomGrid(LevelEditor* editor);

// The picked-up parameters of the brush's first cell; null when none.
extern PlistTag* pickupPlist;
void ClearPickupPlist();
// A stamp stroke is under way.
extern UInt8 pieceEditMODE;
// The level's scroll position as the editor's pass read it last.
extern SInt16 coordH, coordV;

// ---- the editor's pass ----
// Set while the program is in the background, cleared once the button is up.
extern UInt8 processSwitchTrigger;
extern UInt32 oldTicks, select_oldTicks;
extern UInt8 frameBlink, select_frameBlink;

// Loads the bundle's "Sounds/<name>.ogg" into buffer slot 0 of the sound: 0,
// or the loader's error, the sound then staying silent. Nothing is reported.
SInt16 LoadSound_Editor(ALSound* sound, const char* name);
// The next source for an editor sound, preferring one that is not playing; 0 when none.
UInt32 NextChan_Editor();
// Plays buffer slot 0 of the sound on `chan` at the centre of `where`, or of
// mainRECT when it is null. The volume and pitch given are not used: 1.0 is.
void PlaySound_Editor(ALSound* sound, UInt32 chan, Rect* where, float volume, float pitch, UInt8 flag);
// Frees both of the sound's buffers.
void DisposeSound_Editor(ALSound* sound);

// Shows a layer as current: its Layer-menu check, the editor's layer, the
// palette redrawn and, when asked, the palette selection cleared.
void Menu_SelectLayer(SInt8 layer, bool clearChosen);
// The marks that follow a level window's layers: the current layer (Layer
// menu), the layers shown and whether the current one is locked (View >
// Layers); all off for no window.
void ShowLayerMarks(const LevelEditor* editor);
