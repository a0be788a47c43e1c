// The level editor's share of every main-loop pass: the tool by held
// modifier, the cursor, the blinking frames, the press under way handed on
// to its tool a pass at a time, the scroll and layer keys, the tool's own
// keys and the hold-to-view overlays.
#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelTerrain.h"
#include "LevelOverview.h"
#include "LevelEditorApp.h"
#include "LevelFill.h"
#include "LevelKeyboard.h"
#include "LevelTool.h"
#include "LevelTools.h"
#include "LevelView.h"
#include "ViewWords.h"
#include "LevelZoom.h"
#include "MenuTable.h"
#include "NQ_BasicUtils.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Keyboards.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQP_Accessible.h"
#include "NQP_App.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

UInt8 processSwitchTrigger = 0;
UInt32 oldTicks = 0, select_oldTicks = 0;
UInt8 frameBlink = 0, select_frameBlink = 0;

namespace {

// A blink (the brush frame's, the palette selection's) steps every other
// tick through eleven steps, drawing on the first and the sixth.
UInt8 NextBlinkStep(UInt8 step)
{
    return UInt8(step >= 10 ? 0 : step + 1);
}
bool BlinkStepDraws(UInt8 step)
{
    return step == 0 || step == 5;
}

constexpr UInt8 kCommand = 136, kOption = 139, kControl = 140;
constexpr long kExactlyOption = 139;
constexpr long kAny = -1;
constexpr UInt8 kKeypadSlash = 75, kKeypadStar = 67, kEscape = 53, kKeypadEnter = 76;
constexpr UInt8 kHome = 115, kEnd = 119, kPageUp = 116, kPageDown = 121;
constexpr UInt8 kBracketLeft = 33, kBracketRight = 30;
constexpr UInt8 kLayerKeys[10] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};

void WaitForKeyUp(UInt8 key)
{
    while (KeyDown(key)) {
        SystemIdle();
        NQP_IdleUntilNextTick();
    }
}

void SetCursorVisible(bool visible)
{
    if (visible && !cursorVIS) {
        ShowCursor();
        cursorVIS = 1;
    } else if (!visible && cursorVIS) {
        HideCursor();
        cursorVIS = 0;
    }
}

// Whether the tool shows a frame over the view where the pointer is, and
// whether that frame is the brush's.
bool ShowsFrame(const LevelEditor& editor)
{
    return ToolOf(editor).FrameShown() != LevelTool::Frame::kNone;
}
bool ShowsBrush(const LevelEditor& editor)
{
    return ToolOf(editor).FrameShown() == LevelTool::Frame::kBrush;
}

PieceSet* CurrentSet(LevelEditor* editor)
{
    Level* level = editor->level;
    if (!level || editor->curPset < 0 || editor->curPset >= level->NumPieceSets()) return nullptr;
    return level->pset[UInt32(editor->curPset)];
}

// The 32 x 32 cell of a mask number in the mask sheet; false outside 0..299.
bool MaskCell(SInt32 mask, Rect* r)
{
    if (mask < 0 || mask >= 300) return false;
    *r = Rect{SInt16(mask / 20 * 32), SInt16(mask % 20 * 32), SInt16(mask / 20 * 32 + 32),
              SInt16(mask % 20 * 32 + 32)};
    return true;
}

void InvalWhole(WindowRef window)
{
    const Rect whole = GetPortRect(window);
    InvalWindowRect(window, whole);
}

} // namespace

void LevelEditor::PropertyOverlay()
{
    PieceSet* set = CurrentSet(this);
    if (!set || !psetWIND || set->PiecesH() <= 0 || set->PiecesV() <= 0) return;
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(psetWIND));
    if (!port) return;
    const Rect pr = GetPortRect(psetWIND);
    const Rect strip = iconsPmap ? GetPixBounds(iconsPmap) : Rect{0, 0, 0, 0};
    for (SInt32 i = 0; i < set->NumPieces(); ++i) {
        Rect cell = PaletteCell(set, i, pr);
        const SInt32 p = level->propTable[set->GetPieceFromIndex(i)];
        if (p == 7 || p == 8 || p == 9) {
            EraseRect(&cell);
            continue;
        }
        const Rect icon{SInt16(p / 20 * 32), SInt16(p % 20 * 32), SInt16(p / 20 * 32 + 32),
                        SInt16(p % 20 * 32 + 32)};
        // Only icons that lie inside the strip: any other cell stays as drawn.
        if (p < 0 || icon.right > strip.right || icon.bottom > strip.bottom) continue;
        CopyBits(iconsPmap, &port->pixMap, &icon, &cell, srcCopy, nullptr);
    }
    DrawOutline();
    FlushWindow(psetWIND, nullptr);
}

void LevelEditor::PaletteMaskOverlay()
{
    PieceSet* set = CurrentSet(this);
    if (!set || !psetWIND || !masksPMAP || set->PiecesH() <= 0 || set->PiecesV() <= 0) return;
    NQPPort* port = NQP_GetWindowPort(PlatformWindow(psetWIND));
    if (!port) return;
    const Rect pr = GetPortRect(psetWIND);
    for (SInt32 i = 0; i < set->NumPieces(); ++i) {
        Rect cell = PaletteCell(set, i, pr), mask;
        if (!MaskCell(level->maskTable[set->GetPieceFromIndex(i)], &mask)) continue;
        CopyBits(masksPMAP, &port->pixMap, &mask, &cell, srcCopy, nullptr);
    }
    PenPat(&grayPATT);
    FrameRect(&chosenRect);
    PenNormal();
    FlushWindow(psetWIND, nullptr);
}

void LevelEditor::LevelMaskOverlay()
{
    if (!level || !masksPMAP || !portBits) return;
    const LevelView view = ViewOf(*this);
    SInt32 firstColumn = 0, firstRow = 0, lastColumn = -1, lastRow = -1;
    view.VisibleCells(&firstColumn, &firstRow, &lastColumn, &lastRow);
    for (SInt32 l = 0; l < level->NumLayers(); ++l)
        for (SInt32 row = firstRow; row <= lastRow; ++row)
            for (SInt32 column = firstColumn; column <= lastColumn; ++column) {
                Rect mask;
                if (!MaskCell(level->maskTable[(*level)(SInt16(column), SInt16(row), SInt16(l))], &mask))
                    continue;
                Rect to = view.CellRect(column, row);
                CopyBits(masksPMAP, portBits, &mask, &to, l == 0 ? srcCopy : transparent, portRgn);
            }
    DrawFrame(2);
    FlushWindow(window, nullptr);
}

namespace {

// The frame's look follows the Terrain tool: chosen, the stamp tool paints terrain.
void FollowTerrainTool(LevelEditor& editor)
{
    editor.terrainFrame = PaintsTerrain(editor);
    editor.terrainColoured = editor.terrainFrame && TerrainFrameColour(editor, &editor.terrainColour);
}

} // namespace

void LevelEditor::FollowModifierKeys()
{
    UInt8 next = paletteTool;
    if (KeyDown(kOption))
        next = 3;
    else if (KeyDown(kCommand))
        next = 2;
    else if (KeyDown(kControl))
        next = 1;
    if ((next != paletteTool && next != tool) || (next == paletteTool && !ShowsFrame(*this))) HideEditFrame();
    tool = next;
    showBrush = ShowsBrush(*this) ? 1 : 0;
    FollowTerrainTool(*this);
}

namespace {
// The palette cell whose name was last dealt with (-1 for none), and the name
// shown for it, so that a tag someone else put up is never taken for ours.
SInt32 namedCell = -1;
std::string shownName;
bool settleName = false;

bool NameTagShown()
{
    return !shownName.empty() && NQP_HelpTagShown() && shownName == NQP_LastHelpTag();
}

void HideNameTag()
{
    if (NameTagShown()) NQP_HideHelpTag();
    shownName.clear();
}
} // namespace

// The markers' small labels do not tell a hero start from an exit: their
// names do.
void LevelEditor::ShowPaletteCellName(Point at, Point global)
{
    PieceSet* set =
        level && curPset >= 0 && curPset < level->NumPieceSets() ? level->pset[UInt32(curPset)] : nullptr;
    SInt32 cell = -1;
    if (set && at.h >= 0 && at.v >= 0 && at.h < set->PiecesH() * smallEditSIZE &&
        at.v < set->PiecesV() * smallEditSIZE)
        cell = at.h / smallEditSIZE + at.v / smallEditSIZE * set->PiecesH();
    // A held button belongs to a drag whose tag gives its size; after it the
    // name waits for the pointer to reach another cell.
    if (NQP_Button() || settleName) {
        HideNameTag();
        namedCell = cell;
        settleName = false;
        return;
    }
    if (cell == namedCell) return;
    namedCell = cell;
    const std::string name = cell >= 0 ? PaletteCellName(set, cell, true) : std::string();
    if (name.empty()) {
        HideNameTag();
        return;
    }
    shownName = name;
    NQP_ShowHelpTag(NQPPoint{SInt16(global.v + 16), SInt16(global.h + 8)}, name.c_str());
}

void LevelEditor::SettlePaletteCellName()
{
    HideNameTag();
    settleName = true;
}

void LevelEditor::EventLoop()
{
    if (!IsFrontProcess()) {
        processSwitchTrigger = 1;
        return;
    }
    if (!window || !NQP_GetWindowRefCon(PlatformWindow(window))) return;
    OverviewPass(*this);
    PushPort();
    SetPort_Window(window);

    const Point global = GetGlobalMouse();
    theMOUSE = GlobalToWindow(window, global);
    NQPWindow* under = nullptr;
    const int16_t part = NQP_FindWindow(NQPPoint{global.v, global.h}, &under);
    bool inWindow = under == PlatformWindow(window) && part == kNQPInContent && theMOUSE.h >= portRect.left &&
                    theMOUSE.h < portRect.right && theMOUSE.v >= portRect.top && theMOUSE.v < portRect.bottom;

    // A notice shown goes with the next press or key; one given in this pass
    // (by a press's fill) is shown first.
    if (noticeShown && (theEVENT.what == mouseDown || theEVENT.what == keyDown || theEVENT.what == autoKey))
        notice.clear();
    // In keyboard mode the cursor stands for the pointer wherever the pointer is,
    // and the held modifiers are the keys' own, never a change of tool.
    LevelKeys(*this);
    const bool keys = KeyboardHere(*this);
    if (keys) {
        tool = paletteTool;
        showBrush = ShowsBrush(*this) ? 1 : 0;
    } else if (inWindow) {
        FollowModifierKeys();
    }
    FollowTerrainTool(*this);
    // The readout waits, as the brush frame does, for the mouse to move in a new window.
    if (level) {
        const bool cellShown = keys || (inWindow && !frameHeld);
        ShowViewTitle(*this, cellShown);
        std::string line = StatusLine(*this, cellShown);
        if (!notice.empty()) {
            line = notice + " " + line;
            noticeShown = true;
        }
        NQP_SetWindowStatus(PlatformWindow(window), line.c_str());
        NQP_SetAccessibleDescription(PlatformWindow(window), ViewStatus(*this, cellShown, line).c_str());
    }
    const bool pointerIn = inWindow;
    if (pieceEditMODE || ToolPressUnderWay() || keys) inWindow = true;

    if (inWindow) {
        active = 1;
        SetCCursor(ToolOf(*this).Cursor(*this, ToolPressUnderWay()));
        // Over the view the brush's frame stands for the pointer.
        SetCursorVisible(ToolOf(*this).FrameShown() != LevelTool::Frame::kBrush || !pointerIn);
    } else {
        SetCCursor(nullptr);
        active = 0;
        SetCursorVisible(true);
        HideEditFrame();
    }

    // The palette selection blinks.
    if (psetWIND && !EmptyRect(&chosenRect)) {
        PushPort();
        SetPort_Window(psetWIND);
        if (TickCount() > select_oldTicks + 1) {
            if (select_frameBlink == 0) {
                DrawOutline();
                FlushWindow(psetWIND, nullptr);
            } else if (select_frameBlink == 5) {
                InvalOutline();
            }
            select_frameBlink = NextBlinkStep(select_frameBlink);
            select_oldTicks = TickCount();
        }
        PopPort();
    }

    ShowPaletteCellName(psetWIND && under == PlatformWindow(psetWIND) ? GlobalToWindow(psetWIND, global)
                                                                      : Point{-1, -1},
                        global);
    if (psetWIND && under == PlatformWindow(psetWIND)) {
        PushPort();
        SetPort_Window(psetWIND);
        if (KeyEvent(kKeypadSlash, kAny)) {
            PropertyOverlay();
            WaitForKeyUp(kKeypadSlash);
            InvalWhole(psetWIND);
        } else if (KeyEvent(kKeypadStar, kAny)) {
            SetCursorVisible(false);
            PaletteMaskOverlay();
            WaitForKeyUp(kKeypadStar);
            InvalWhole(psetWIND);
            SetCursorVisible(true);
        }
        PopPort();
    } else if (inWindow && level) {
        // A press over the view is the Hand's, wherever it came from.
        if (ButtonEvent(kAny) && !processSwitchTrigger) ToolPassPress(*this);
        SInt16 x = 0, y = 0;
        level->GetXY(&x, &y);
        SInt32 nx = x, ny = y;
        bool scrolled = false;
        const LevelView view = ViewOf(*this);
        const SInt32 viewW = view.LevelWidth(), viewH = view.LevelHeight();
        const SInt32 levelW = level->levelRect.right - level->levelRect.left;
        const SInt32 levelH = level->levelRect.bottom - level->levelRect.top;
        struct ScrollKey
        {
            UInt8 key;
            long modifier;
            SInt32* axis;
            int kind; // 0 start, 1 end, 2 back a view, 3 on a view
            SInt32 end, view;
        };
        const ScrollKey keys[] = {
            {kHome, kAny, &nx, 0, levelW, viewW},
            {kEnd, kAny, &nx, 1, levelW, viewW},
            {kPageUp, kAny, &nx, 2, levelW, viewW},
            {kPageDown, kAny, &nx, 3, levelW, viewW},
            {kHome, kExactlyOption, &ny, 0, levelH, viewH},
            {kEnd, kExactlyOption, &ny, 1, levelH, viewH},
            {kPageUp, kExactlyOption, &ny, 2, levelH, viewH},
            {kPageDown, kExactlyOption, &ny, 3, levelH, viewH},
        };
        for (const ScrollKey& k : keys) {
            if (!KeyEvent(k.key, k.modifier)) continue;
            scrolled = true;
            switch (k.kind) {
            case 0:
                *k.axis = 0;
                break;
            case 1:
                *k.axis = k.end;
                break;
            case 2:
                *k.axis -= k.view;
                break;
            default:
                *k.axis += k.view;
                break;
            }
        }
        if (scrolled) {
            SetViewOrigin(*this, nx, ny);
            DrawWindow(0);
        }
        // Escape ends a drag under way that takes it, else drops a
        // selection or a carried block first; with none it goes to the
        // level's start.
        const bool escape = KeyEvent(kEscape, kAny);
        if (escape && CancelToolPress(*this)) {
        } else if (escape && DropSelection(*this)) {
        } else if (escape || KeyEvent(kKeypadEnter, kAny)) {
            level->SetXY(0, 0);
            level->PrepareTempPmap(1);
        }
        if (KeyEvent(kKeypadStar, kAny)) {
            LevelMaskOverlay();
            WaitForKeyUp(kKeypadStar);
            L_WindowData* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(window)));
            PixMapHandle build = data ? data->buildPmap : level->destPmap;
            if (build && portBits) CopyBits(build, portBits, &portRect, &portRect, srcCopy, nullptr);
            FlushWindow(window, nullptr);
        }
    }

    if (active && level) {
        if (!processSwitchTrigger) FollowToolPress(*this);
        // A drag of the Select tool moves the block it carries itself.
        if (!ToolPressUnderWay()) FollowCarriedBlock(*this);
        const SInt8 layerBefore = layer;
        for (SInt8 n = 0; n < 10; ++n)
            if (KeyEvent(kLayerKeys[n], kAny) && level->NumLayers() > n) layer = n;
        if (KeyEvent(kBracketLeft, kAny) && layer > 0) --layer;
        if (KeyEvent(kBracketRight, kAny) && layer < level->NumLayers() - 1) ++layer;
        // The Layer menu's mark names the layer a stroke goes to, however it was picked.
        if (layer != layerBefore) {
            ShowLayerMarks(this);
            if (dimOtherLayers) DrawWindow(1);
        }
        if (frameHeld) {
            const Point mouse = GetGlobalMouse();
            if (NQP_Button() || mouse.h != frameHeldAt.h || mouse.v != frameHeldAt.v) frameHeld = 0;
        }
        // A Box Fill drag's outline stands for the frame until its release.
        const bool framed = ShowsFrame(*this) && !frameHeld && !BoxFillUnderWay();
        if (framed) {
            level->GetXY(&coordH, &coordV);
            SetFrame(coordH, coordV, ToolOf(*this).FrameShown() == LevelTool::Frame::kOneCell);
        }
        ToolOf(*this).Keys(*this);
        if (TickCount() > oldTicks + 1) {
            if (framed) {
                if (frameBlink == 0)
                    DrawFrame(2);
                else if (frameBlink == 5)
                    DrawFrame(1);
                frameBlink = NextBlinkStep(frameBlink);
            }
            oldTicks = TickCount();
        }
    }
    if (!NQP_Button()) processSwitchTrigger = 0;
    PopPort();
}

bool LevelEditor::BlinksInSight() const
{
    if (!IsFrontProcess() || !window || !NQP_GetWindowRefCon(PlatformWindow(window))) return false;
    if (psetWIND && !EmptyRect(&chosenRect)) return true;
    if (!active || !level || tool > 2 || frameHeld) return false;
    Rect seen;
    return SectRect(&prevFrame, &portRect, &seen) != 0;
}

bool LevelEditor::TakeBlinkStepsThatDrawNothing()
{
    const UInt32 now = TickCount();
    const bool selectionStep = psetWIND && !EmptyRect(&chosenRect) && now > select_oldTicks + 1;
    const bool frameStep = active && level && now > oldTicks + 1;
    // No step is due: nothing to draw or take, whatever the window. Looked at
    // first, as most ticks are such, and it reads only this editor's own state.
    if (!selectionStep && !frameStep) return true;
    // As EventLoop: nothing blinks behind another program or without a window.
    if (!IsFrontProcess() || !window || !NQP_GetWindowRefCon(PlatformWindow(window))) return true;
    const bool frameBlinks = frameStep && ShowsFrame(*this) && !frameHeld;
    if ((selectionStep && BlinkStepDraws(select_frameBlink)) || (frameBlinks && BlinkStepDraws(frameBlink)))
        return false;
    if (selectionStep) {
        select_frameBlink = NextBlinkStep(select_frameBlink);
        select_oldTicks = now;
    }
    if (frameStep) {
        if (frameBlinks) frameBlink = NextBlinkStep(frameBlink);
        oldTicks = now;
    }
    return true;
}
