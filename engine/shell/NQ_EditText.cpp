/*
 * Draws plain Pascal text and stored HTML into a rectangle, and runs a modal rich-text editor over
 * a given area. Both drawing calls end in PaintTextBox, after converting their text to UTF-8 or
 * loading it from a file. The editor's keys go from EditorKey to Command, which restyles the text
 * and may open further dialogs through Ask and GetColorDialog. An InfoEditor on EditInfoText's
 * stack ties these together, so it has to outlive the key handlers. The edited text is not handed
 * back to the caller: it leaves through the clipboard.
 */
#include "NQ_EditText.h"

#include "NQ_CarbonText.h"
#include "NQ_ColorTables.h"
#include "NQ_Dialogs.h"
#include "NQ_Engine.h"
#include "NQ_Globals.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_MacRoman.h"
#include "NQ_Paths.h"
#include "NQ_PixMaps.h"
#include "NQ_ProgramUtils.h"
#include "NQ_StringUtils.h"
#include "NQP_App.h"
#include "NQP_Dialog.h"
#include "NQP_Window.h"
#include "NQ_PortText.h"

#include <fstream>
#include <iterator>
#include <string>

// Stands in for StandardRectProc when DrawText must leave the background as it is.
void NoEraseRectProc(GrafVerb, const Rect*) {}

// Paint and fill come out the same, in the current colour; verbs without a case draw nothing.
static void StandardRectProc(GrafVerb verb, const Rect* rect)
{
    switch (verb) {
    case grafFrame:
        FrameRect(rect);
        break;
    case grafPaint:
    case grafFill:
        PaintRect(rect);
        break;
    case grafErase:
        EraseRect(rect);
        break;
    default:
        break;
    }
}

void DrawText(const unsigned char* text, const Rect* rect, const TextStyle* style, SInt16 justification,
              Byte erase)
{
    if (!rect) return;
    const QDRectProcPtr rectProc = erase ? StandardRectProc : NoEraseRectProc;
    // Erasing comes before the text test, so an empty or null text with `erase` set still clears
    // the rectangle.
    rectProc(grafErase, rect);
    if (!text || !text[0]) return;
    RGBColor fore;
    GetForeColor(&fore);
    if (style) {
        PushTextParams();
        // The style supplies face, font, size and colour, but the transfer mode stays the port's
        // current one.
        SetTextParams(style->tsFace, style->tsFont, GetTextMode(), style->tsSize);
        RGBForeColor(&style->tsColor);
    }
    PaintTextBox(PStrToUTF8(text).c_str(), false, rect, justification);
    if (style) {
        PopTextParams();
        // The colour is put back separately from the text parameters, from the copy taken before
        // the style was applied.
        RGBForeColor(&fore);
    }
}

void PlaceText(const unsigned char* name, const Rect* rect)
{
    // Resource names reach a path: one that could leave the folder names nothing.
    const std::string n = name ? PStrToUTF8(name) : std::string();
    std::string html;
    bool read = false;
    if (!n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
        n.find('\0') == std::string::npos && !resourcesFOLD.empty()) {
        std::ifstream in(ResourcePath("Styled Text/" + n + ".html"), std::ios::binary);
        if (in) {
            html.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // An empty file still counts as read and simply draws nothing; only a refused name, a
            // failed open or a stream gone bad gives the error.
            read = !in.bad();
        }
    }
    if (!read) {
        ErrorDialog("Failed to load 'styl' resource.", "PlaceText()", 0, 1);
        return;
    }
    if (rect) PaintTextBox(html.c_str(), true, rect, 0);
}

// ---- the styled-text editor ------------------------------------------------------------

namespace {

struct InfoEditor
{
    WindowRef window;
    NQPControl* edit;
};

// Entry `index` of the main colour table as xRGB (the standard table without one).
UInt32 EntryRGB(SInt16 index)
{
    CTabHandle standard = mainCLUT ? nullptr : GetCTable(8);
    CTabHandle table = mainCLUT ? mainCLUT : standard;
    UInt32 rgb = 0;
    // ctSize is the index of the last entry, not the count, hence `<=`.
    if (table && *table && index >= 0 && index <= (*table)->ctSize) {
        const RGBColor& c = (*table)->ctTable[index].rgb;
        // Keeps the high byte of each 16-bit channel: red 0x8000, green 0x4000, blue 0xFFFF give
        // 0x8040FF.
        rgb = (UInt32(c.red >> 8) << 16) | (UInt32(c.green >> 8) << 8) | UInt32(c.blue >> 8);
    }
    if (standard) DisposeCTable(standard);
    return rgb;
}

// A question through the input dialog; false when cancelled.
bool Ask(const char* prompt, const char* answer, Str255 text)
{
    // These options last for one dialog only, so they are set anew for each question. `text`
    // carries the suggested answer in and the typed one out.
    dlogPARAMS.extraWidth = 256;
    dlogPARAMS.extraHeight = 96;
    dlogPARAMS.shortInput = 1;
    CopyCString255(answer, text);
    return InputDialog(PStr(prompt), text) == FourCC("ok  ");
}

void Command(InfoEditor& e, UInt8 key)
{
    Str255 text;
    switch (key) {
    case 'a':
        NQP_RichTextCommand(e.edit, kNQPRichSelectAll);
        break;
    case 'c':
        NQP_RichTextCommand(e.edit, kNQPRichCopy);
        break;
    case 'x':
        NQP_RichTextCommand(e.edit, kNQPRichCut);
        break;
    case 'v':
        NQP_RichTextCommand(e.edit, kNQPRichPaste);
        break;
    case 'p':
        NQP_RichTextFace(e.edit, 0);
        break;
    case 'b':
        NQP_RichTextFace(e.edit, 1);
        break;
    case 'i':
        NQP_RichTextFace(e.edit, 2);
        break;
    case 'u':
        NQP_RichTextFace(e.edit, 4);
        break;
    case 'o':
        NQP_RichTextFace(e.edit, 8);
        break;
    case 's':
        NQP_RichTextFace(e.edit, 16);
        break;
    case 'n':
        NQP_RichTextFace(e.edit, 32);
        break;
    case 'e':
        NQP_RichTextFace(e.edit, 64);
        break;
    case 'f':
        if (Ask("Set text font to:", "Geneva", text)) NQP_RichTextFont(e.edit, PStrToUTF8(text).c_str());
        break;
    case 't':
        if (Ask("Set font size to:", "12", text)) {
            // Starts at 0, which the range test rejects; only sizes from 1 to 999 reach the
            // editor.
            SInt32 size = 0;
            NQ_StringToNum(text, &size);
            if (size > 0 && size < 1000) NQP_RichTextSize(e.edit, int(size));
        }
        break;
    case 'k': {
        const SInt16 index = GetColorDialog(-1);
        if (index >= 0) NQP_RichTextColour(e.edit, EntryRGB(index));
        break;
    }
    case 'g':
    case 'w': {
        const SInt16 from = GetColorDialog(-1);
        // The second picker opens only if the first gave a colour; cancelling either leaves `to`
        // at -1 and the text unchanged.
        const SInt16 to = from >= 0 ? GetColorDialog(-1) : SInt16(-1);
        if (to >= 0) NQP_RichTextGradient(e.edit, EntryRGB(from), EntryRGB(to), key == 'w');
        break;
    }
    default:
        break;
    }
    // Some commands open dialogs of their own, so the focus is handed back to the editor after
    // every command, even an unknown key.
    NQP_SetKeyboardFocus(PlatformWindow(e.window), e.edit);
}

OSStatus EditorKey(NQPTarget*, const NQPEvent* event, void* data)
{
    auto* e = static_cast<InfoEditor*>(data);
    const UInt8 ch = UInt8(event->message & 0xFF);
    // Character 3 is the Enter key, tested before the modifiers so that it works without Command.
    // The text must be copied before the loop ends, since the window is disposed of after that.
    if (ch == 3) {
        NQP_RichTextToClipboard(e->edit);
        QuitAppModalLoopForWindow(e->window);
        return noErr;
    }
    // Declining a key without Command lets it go on to the control as ordinary typing.
    if (!(event->modifiers & cmdKey)) return eventNotHandledErr;
    // Folds capitals to lower case, so Shift makes no difference: 'B' (66) becomes 'b' (98).
    // Command keys with no case in Command are swallowed too.
    Command(*e, UInt8(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch));
    return noErr;
}

} // namespace

void EditInfoText(const Rect* rect, const unsigned char* text)
{
    if (!rect || !NQP_HasApplication()) return;
    // The rectangle is in the current port; a window's port places it on the screen.
    NQPPoint topLeft{rect->top, rect->left}, bottomRight{rect->bottom, rect->right};
    CGrafPtr port = nullptr;
    GetGWorld(&port, nullptr);
    // Without a window behind the port, the coordinates are taken as screen coordinates already.
    if (port && port->window) {
        NQP_LocalToGlobal(port->window, &topLeft);
        NQP_LocalToGlobal(port->window, &bottomRight);
    }
    Rect bounds{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
    if (EmptyRect(&bounds)) return;
    WindowRef w = NewStandardDialog(&bounds, kEmptyStr, 0);
    if (!w) return;
    NQP_SetDialogName(PlatformWindow(w), "Info Text");
    const SInt16 width = SInt16(bounds.right - bounds.left), height = SInt16(bounds.bottom - bounds.top);
    // The control fills the whole window, so its rectangle starts at 0, 0 rather than at the
    // screen position.
    InfoEditor editor{w, NQP_NewControl(PlatformWindow(w), nullptr, kNQPRichText,
                                        NQPRect{0, 0, height, width}, "", 0, 0, 0)};
    if (text) NQP_SetControlText(editor.edit, PStrToUTF8(text).c_str());
    NQPTarget* target = NQP_ControlTarget(editor.edit);
    // Repeats get the same handler, so holding a Command key repeats its command instead of
    // passing by EditorKey.
    NQPHandler* handlers[] = {
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyDown, EditorKey, &editor),
        NQP_InstallEventHandler(target, kNQPClassKeyboard, kNQPRawKeyRepeat, EditorKey, &editor),
    };
    NQP_SetKeyboardFocus(PlatformWindow(w), editor.edit);
    NQP_ShowDialog(PlatformWindow(w), nullptr, false);
    // Returns only once the window's modal loop has ended, which keeps `editor` valid for as long
    // as the handlers can be called.
    RunAppModalLoopForWindow(w);
    // The handlers go first, while the control they are attached to still exists.
    for (NQPHandler* h : handlers)
        NQP_RemoveEventHandler(h);
    DisposeWindow(w);
}
