#include "PieceUsage.h"

#include <string>

#include "Globals.h"
#include "LevelEditor.h"
#include "LevelEditorApp.h"
#include "LevelView.h"
#include "NQ_BasicUtils.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_PixMaps.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "NQ_Windows.h"

OSType PieceUsageDialog(SInt32 piece, const unsigned char* message, UInt8 okOnly, const char* detail,
                        const char* shown)
{
    if (okOnly) Beep();
    const SInt16 width = 320, height = detail ? 128 : 104;
    Rect bounds = DlogPosition(width, height, 0);
    WindowRef dialog = NewStandardDialog(&bounds, PStr(""), 0);
    if (!dialog) return FourCC("not!");
    NQP_SetDialogName(PlatformWindow(dialog), "Piece Usage");
    if (levelEDIT && levelEDIT->window) CenterDialogInWindow(dialog, levelEDIT->window);
    const Rect local{0, 0, height, width};

    Rect first = ButtonPosition_Dlog(&local, 0);
    first.left = SInt16(first.left - 8);
    ControlRef button = NewDialogControl(dialog, &first, 368, PStr(okOnly ? "OK" : "Continue"), 0, 0, 1);
    SetDefaultControl(button, 1);
    if (!okOnly) {
        Rect second = ButtonPosition_Dlog(&local, 1);
        OffsetRect(&second, -8, 0);
        button = NewDialogControl(dialog, &second, 368, PStr("Stop"), 0, 0, 1);
    }
    // The last button made answers Escape; a lone OK still answers 'ok  '.
    SetCancelControl(button, 1);
    if (okOnly) SetControlCommandID(button, FourCC("ok  "));

    Rect well = IconPosition();
    well.right = SInt16(well.right + 8);
    well.bottom = SInt16(well.bottom + 8);
    ControlRef image = NewDialogControl(dialog, &well, 176, nullptr, 0, 0, 0);
    PicHandle picture = nullptr;
    if (levelEDIT) levelEDIT->MakePiecesPict(piece, &picture);
    if (picture) SetControlPict(image, picture);
    // A reader hears the piece by its name, not as a picture: the one its set
    // keeps, else the caller's words for it, else its number in the set.
    std::string heard = shown ? shown : "";
    if (levelEDIT && levelEDIT->level && piece > 0 && piece < 0x10000) {
        const SInt8 layer = levelEDIT->LayerOfPiece(UInt16(piece));
        const std::string words = PieceWords(*levelEDIT->level, UInt16(piece), layer);
        if (!shown || words.rfind("Piece ", 0) != 0) heard = words;
    }
    if (!heard.empty()) NQP_SetControlAccessibleName(PlatformControl(image), heard.c_str());

    Rect text = TextPosition(&local), below = text;
    // What followed from it stands in a line of its own under the message.
    if (detail) text.bottom = SInt16(text.top + 36);
    below.top = SInt16(text.bottom + 4);
    NewDialogControl(dialog, &text, 288, message ? message : PStr("The level \"^0\" is using this piece."), 0,
                     0, 0);
    if (detail) NewDialogControl(dialog, &below, 288, PStr(detail), 0, 0, 0);

    const OSType answer = RunStandardDialog(dialog, nullptr, 0);
    DisposeWindow(dialog);
    if (picture) KillPicture(picture);
    return answer;
}
