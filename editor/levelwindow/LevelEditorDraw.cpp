// Drawing a level window: the level's layers into the window record's build
// map, the parameter icons, the room grid, the copy to the window and the
// brush frame that follows the mouse. The window only ever receives copies of
// the build map; the frame is drawn straight into the window and erased by
// copying the build map back.
#include <algorithm>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "NQ_BasicUtils.h"
#include "NQ_Engine.h"
#include "NQ_EventHandler.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_ProgramUtils.h"
#include "NQ_Sprites.h"
#include "NQ_SpriteKernels.h"
#include "NQP_Events.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"
#include "Preferences.h"

namespace {

constexpr SInt16 kCell = 32;

// Truncating division and the remainder with the dividend's sign, as the
// grid arithmetic of the frame uses them.
SInt32 Mod32(SInt32 v)
{
    return v % kCell;
}

void Flush(WindowRef window, const Rect* r)
{
    Rect copy = *r;
    FlushWindow(window, &copy);
}

} // namespace

void LevelEditor::DrawWindow(UInt8 toWindow)
{
    if (!level) return;
    for (SInt16 l = 0; l < 9; ++l)
        level->Draw(l);

    if (PREFS.pieceParams && level->destPmap) {
        SInt16 x = 0, y = 0;
        level->GetXY(&x, &y);
        const SInt32 viewW = viewRECT.right - viewRECT.left, viewH = viewRECT.bottom - viewRECT.top;
        const SInt32 cols = viewW / kCell + (Mod32(x) != 0 ? 1 : 0);
        const SInt32 rows = viewH / kCell + (Mod32(y) != 0 ? 1 : 0);
        for (SInt32 r = 0; r < rows; ++r) {
            const SInt32 cellY = y / kCell + r;
            if (cellY >= level->sizeY) break;
            for (SInt32 c = 0; c < cols; ++c) {
                // Only cells inside the level: past its right edge the index
                // would name the next row's cells, past its bottom none at all.
                const SInt32 cellX = x / kCell + c;
                if (cellX >= level->sizeX) break;
                const SInt32 index = cellX + cellY * level->sizeX;
                if (UInt32(index) >= hasParams.Size() || !hasParams[UInt32(index)]) continue;
                Rect cell{SInt16(r * kCell - Mod32(y)), SInt16(c * kCell - Mod32(x)),
                          SInt16(r * kCell - Mod32(y) + kCell), SInt16(c * kCell - Mod32(x) + kCell)};
                DrawPlistIcon(&cell, level->destPmap);
            }
        }
    }
    DrawRoomGrid(this);

    const bool sent = toWindow && window && portBits && level->destPmap;
    if (sent) {
        CopyBits(level->destPmap, portBits, &portRect, &portRect, srcCopy, nullptr);
        Flush(window, &portRect);
    }
    // The update this asks for is served with a copy of the build map, never
    // with another redraw of the level, so it cannot start a chain. A window
    // just sent the whole view needs none: it would be sent again.
    if (levelEDIT && levelEDIT->window && !(sent && levelEDIT->window == window)) {
        Rect whole = levelEDIT->portRect;
        InvalWindowRect(levelEDIT->window, whole);
    }
}

void LevelEditor::Redraw()
{
    if (level) level->PrepareTempPmap(1);
    DrawWindow(1);
}

void DrawRoomGrid(LevelEditor* editor)
{
    if (!PREFS.roomGrid || !editor || !editor->level) return;
    Level* level = editor->level;
    if (!level->destPmap) return;
    SInt16 x = 0, y = 0;
    level->GetXY(&x, &y);
    const SInt32 pieceW = level->pieceWidth, pieceH = level->pieceHeight;
    const SInt32 viewW = level->destRect.right - level->destRect.left;
    const SInt32 viewH = level->destRect.bottom - level->destRect.top;
    PushPort();
    SetPort_(level->destPmap, nullptr);
    const RGBColor red{65535, 0, 0}, black{0, 0, 0};
    RGBForeColor(&red);
    for (SInt32 r = 0; r < level->sizeY; r += 14) {
        for (SInt32 c = 0; c < level->sizeX; c += 20) {
            const SInt32 left = c * pieceW, top = r * pieceH;
            const SInt32 right = (c + 20) * pieceW, bottom = (r + 14) * pieceH;
            // Overlap with the visible part, half-open both ways.
            if (right <= x || left >= x + viewW || bottom <= y || top >= y + viewH) continue;
            Rect room{SInt16(top - y + editor->portRect.top), SInt16(left - x + editor->portRect.left),
                      SInt16(bottom - y + editor->portRect.top), SInt16(right - x + editor->portRect.left)};
            FrameRect(&room);
        }
    }
    RGBForeColor(&black);
    PopPort();
}

void LevelEditor::DrawPlistIcon(Rect* cell, PixMapHandle dest)
{
    if (!cell || !dest) return;
    Rect icon{SInt16(cell->top + 2), SInt16(cell->left + 2),
              SInt16(cell->top + 2 + (dotPICT.bottom - dotPICT.top)),
              SInt16(cell->left + 2 + (dotPICT.right - dotPICT.left))};
    Rect inner = *cell;
    InsetRect(&inner, 2, 2);
    // The cell is veiled: its own pixels at a quarter opacity over themselves.
    const Rect clip = level ? level->destRect : GetPixBounds(dest);
    QuickRGBA16 veil(32, 32, 32, 8);
    CopySpriteRGB(dest, dest, nullptr, &inner, &inner, &clip, kModeSkipKey, -1, nullptr, veil, 0, 0, 0,
                  nullptr, nullptr, nullptr);
    if (xPMAP) {
        PushPort();
        SetPort_(dest, nullptr);
        CopyBits(xPMAP, dest, &dotPICT, &icon, transparent, nullptr);
        PopPort();
    }
}

void LevelEditor::DrawFrame(char mode)
{
    if (!window || !portBits || !level) return;
    L_WindowData* data = static_cast<L_WindowData*>(NQP_GetWindowRefCon(PlatformWindow(window)));
    PixMapHandle build = data ? data->buildPmap : level->destPmap;
    if (mode == 0) {
        if (EmptyRect(&prevFrame)) return;
        CopyBits(build, portBits, &prevFrame, &prevFrame, srcCopy, nullptr);
        Flush(window, &prevFrame);
        return;
    }
    if (mode != 1 && mode != 2) return;
    PushPort();
    SetPort_Window(window);
    PieceSet* current =
        curPset >= 0 && curPset < level->NumPieceSets() ? level->pset[UInt32(curPset)] : nullptr;
    if (showBrush && current) {
        for (SInt32 r = 0; r < buffH; ++r) {
            for (SInt32 c = 0; c < buffW; ++c) {
                const long v = pieceBuff[UInt32(c + r * 20)];
                Rect cell = cellRects[c][r];
                if (v == 0) {
                    EraseRect(&cell);
                } else if (v < 0) {
                    CopyBits(build, portBits, &cell, &cell, srcCopy, portRgn);
                } else {
                    const UInt16 g = UInt16(v);
                    const SInt8 slot = level->psetTable[g];
                    PieceSet* set =
                        slot >= 0 && slot < level->NumPieceSets() ? level->pset[UInt32(slot)] : nullptr;
                    const SInt8 prop = level->propTable[g];
                    if (prop == 0 || !set) {
                        Rect x{0, 0, kCell, kCell};
                        CopyBits(xPMAP, portBits, &x, &cell, srcCopy, portRgn);
                    } else {
                        Rect source = set->PieceRect(set->LocalPiece(g));
                        if (prop == 7 || prop == 8 || prop == 9) {
                            Rect t{0, 0, kCell, kCell};
                            PushPort();
                            SetPort_(tempPMAP, nullptr);
                            EraseRect(&t);
                            PopPort();
                            CopyScaleSpriteRGB(set->pmap, tempPMAP, nullptr, &source, &t, nullptr, kModeCopy,
                                               -1, nullptr, nullptr, 0, 0, 0, nullptr, set->alphaPmap,
                                               nullptr);
                            CopyBits(tempPMAP, portBits, &t, &cell, srcCopy, portRgn);
                        } else {
                            CopyBits(set->pmap, portBits, &source, &cell, srcCopy, portRgn);
                        }
                    }
                }
                if (c == 0 && r == 0 && pickupPlist)
                    DrawPlistIcon(&cell, GetPortPixMap(NQP_GetWindowPort(PlatformWindow(window))));
            }
        }
    } else if (!showBrush) {
        CopyBits(build, portBits, &frame, &frame, srcCopy, portRgn);
    }
    if (mode == 2) {
        PenPat(&grayPATT);
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        // The window's map is the port rectangle, so the frame is clipped to it.
        FrameRect(&frame);
        PenNormal();
    }
    PopPort();
    Flush(window, &frame);
}

void LevelEditor::HideEditFrame()
{
    DrawFrame(0);
}

void LevelEditor::SetFrame(SInt16 x, SInt16 y, UInt8 oneCell)
{
    if (!window || !level) return;
    Point mouse = GetGlobalMouse();
    NQPPoint local{mouse.v, mouse.h};
    NQP_GlobalToLocal(PlatformWindow(window), &local);
    SInt32 h = std::clamp<SInt32>(local.h, portRect.left, portRect.right - 1);
    SInt32 v = std::clamp<SInt32>(local.v, portRect.top, portRect.bottom - 1);
    h = ((h + Mod32(x)) / kCell) * kCell - Mod32(x);
    v = ((v + Mod32(y)) / kCell) * kCell - Mod32(y);
    rectW = kCell;
    rectH = kCell;
    Rect f{SInt16(v), SInt16(h), SInt16(v + kCell), SInt16(h + kCell)};
    if (!oneCell) {
        f.right = SInt16(f.right + (buffW - 1) * kCell);
        f.bottom = SInt16(f.bottom + (buffH - 1) * kCell);
    }
    const SInt32 ceilX = (x + kCell - 1) / kCell * kCell - x, ceilY = (y + kCell - 1) / kCell * kCell - y;
    const SInt32 levelBottom = SInt32(level->sizeY) * level->pieceHeight - y + portRect.top;
    while (f.right > portRect.right + ceilX && f.left > portRect.left - kCell * 20) {
        f.left = SInt16(f.left - kCell);
        f.right = SInt16(f.right - kCell);
    }
    while ((f.bottom > portRect.bottom + ceilY || f.bottom > levelBottom) &&
           f.top > portRect.top - kCell * 15) {
        f.top = SInt16(f.top - kCell);
        f.bottom = SInt16(f.bottom - kCell);
    }
    frame = f;
    if (frame.left == prevFrame.left && frame.top == prevFrame.top && frame.right == prevFrame.right &&
        frame.bottom == prevFrame.bottom)
        return;
    if (!EmptyRect(&prevFrame)) DrawFrame(0);
    if ((NQP_CurrentModifiers() & shiftKey) && NQP_Button() && !axisLocked) {
        lockVertical = frame.top != prevFrame.top;
        axisLocked = 1;
    }
    if (axisLocked) {
        if (!lockVertical) {
            frame.top = prevFrame.top;
            frame.bottom = SInt16(prevFrame.top + (f.bottom - f.top));
        } else {
            frame.left = prevFrame.left;
            frame.right = SInt16(prevFrame.left + (f.right - f.left));
        }
    }
    for (SInt32 c = 0; c < 20; ++c)
        for (SInt32 r = 0; r < 15; ++r)
            cellRects[c][r] = Rect{SInt16(frame.top + kCell * r), SInt16(frame.left + kCell * c),
                                   SInt16(frame.top + kCell * (r + 1)), SInt16(frame.left + kCell * (c + 1))};
    prevFrame =
        Rect{frame.top, frame.left, SInt16(frame.top + buffH * kCell), SInt16(frame.left + buffW * kCell)};
    DrawFrame(2);
}
