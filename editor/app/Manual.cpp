/*
 * Opens the installed manual at the page that fits a window. ManualPageFor turns the window into a
 * page name by a chain of tests, with a table for the dialogs. ShowManualFor joins that page to
 * the Manual folder of the resources and puts up an alert when the platform layer cannot show it.
 * The menu command and the help key of dialogs both end in ShowManualFor and differ only in how
 * they come by the window.
 */
#include "Manual.h"

#include "Globals.h"
#include "HelpScreen.h"
#include "LaunchScreen.h"
#include "NQP_Dialog.h"
#include "LevelEditorApp.h"
#include "LevelOverview.h"
#include "NQP_Manual.h"
#include "NQP_Window.h"
#include "NQ_FileClass.h"
#include "NQ_PlatformTypes.h"
#include "NQ_Report.h"
#include "WorldWindow.h"

namespace {

// The page of each dialog that has one, by the name it was made under; any
// other dialog (an alert, a question) is about a command of the menus.
struct DialogPage
{
    // Compared whole and case for case with NQP_DialogName, so a dialog made under a changed name
    // falls back to the menus' page until its row follows.
    const char* dialog;
    // A page file of the manual's folder, with an optional # part for the section.
    const char* page;
};
constexpr DialogPage kDialogPages[] = {
    {"Terrains", "terrains.md"},
    {"Exits", "levels.md#markers-exits-and-the-preview"},
    {"New Level", "menus.md#level"},
    {"Resize Level", "menus.md#level"},
    {"Jump To", "menus.md#view"},
    {"File Options", "menus.md#file"},
    {"Save", "menus.md#file"},
    {"Recovery", "recovery.md#recovery-copies"},
    {"New Piece Set", "piece-sets.md"},
    {"Resize Piece Set", "piece-sets.md"},
    {"Remove Piece Set", "piece-sets.md"},
    {"Pset Dialog", "piece-sets.md"},
    {"Piece Set Animation", "menus.md#piece-sets"},
    {"Edit Masks", "menus.md#piece-sets--tools"},
    {"Piece Masks", "menus.md#piece-sets--tools"},
    {"Mask Usage", "menus.md#piece-sets--tools"},
    {"Piece Shadows", "menus.md#piece-sets--tools"},
    {"Piece Usage", "menus.md#piece-sets--tools"},
    {"Edit Sky Map", "levels.md#sky-maps"},
};

std::string DialogPageFor(NQPWindow* dialog)
{
    const std::string name = NQP_DialogName(dialog);
    // The first equal name wins: "Jump To" gives "menus.md#view", while a name not in the table
    // runs through to the plain menus' page.
    for (const DialogPage& d : kDialogPages)
        if (name == d.dialog) return d.page;
    return "menus.md";
}

} // namespace

std::string ManualPageFor(WindowRef window)
{
    // Tested before the comparisons with previewWIND and psetWIND, so no window at all cannot
    // match one of those globals while it is null.
    if (!window) return "README.md";
    if (IsWorldWindow(window)) return "world.md";
    if (IsOverviewWindow(window)) return "levels.md#zoom-whole-level-and-the-overview";
    if (window == previewWIND) return "levels.md#markers-exits-and-the-preview";
    if (window == psetWIND) return "piece-sets.md";
    if (window == launchWINDOW.context.Window()) return "getting-started.md#the-launch-palette";
    if (HelpWindow::IsHelpWindow(window)) {
        if (helpSCREEN.topic == "Tutorial") return "getting-started.md#the-first-start";
        if (helpSCREEN.topic == "Hot Keys") return "keys.md#every-key";
        // Help windows on other topics than the two above all share the assistants' section.
        return "levels.md#assistants";
    }
    NQPWindow* w = PlatformWindow(window);
    if (NQP_IsDialogWindow(w)) return DialogPageFor(w);
    if (NQP_GetWindowKind(w) == kLevelWindowKind) return "levels.md";
    return "README.md";
}

namespace {

// The window in front: the one with the keyboard (the World window takes it
// and stays a window beside the current level's), else the current one.
NQPWindow* WindowInFront()
{
    // The walk takes the first window that holds the keyboard; the active window is asked for only
    // when none does.
    for (NQPWindow* w = NQP_FrontWindow(); w; w = NQP_NextWindow(w))
        if (NQP_WindowHoldsKeyboard(w)) return w;
    return NQP_ActiveWindow();
}

} // namespace

void Menu_Manual()
{
    ShowManualFor(EngineWindow(WindowInFront()));
}

void ShowManualFor(WindowRef window)
{
    const std::string folder = GetResourcesPath() + "/Manual";
    const std::string page = ManualPageFor(window);
    // Zeroed so that the alert below still gets a valid, empty string if no reason is written.
    char reason[1024] = {0};
    if (NQP_ShowManual(folder.c_str(), page.c_str(), reason, sizeof reason)) return;
    AlertDialogUTF8(
        "The manual cannot be shown: its pages are missing from the editor's installed files.",
        std::string(reason) +
            ". Reinstall the editor (its package, or cmake --install), which puts the pages in \"" + folder +
            "\".",
        "OK");
}

void TakeHelpKeyInDialogs()
{
    // The dialog that got the key is passed on directly, so WindowInFront has no part in choosing
    // the page.
    NQP_SetDialogHelpKey([](NQPWindow* dialog) { ShowManualFor(EngineWindow(dialog)); });
}
