// The menu model's records and what the menu bar service reads of the model
// (kept in NQP_Menus.cpp, shown by NQP_MenuBars.cpp).
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "NQP_Types.h"

struct NQPMenuItem
{
    std::string text; // Mac Roman, no metacharacters
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    unsigned char mark = 0;
    unsigned char cmd = 0;
    uint8_t modifiers = 0;     // kNQPMenu...Modifier
    uint8_t virtualKey = 0xFF; // a physical key in place of `cmd`
    int16_t submenu = 0;
    bool operator==(const NQPMenuItem&) const = default;
};

struct NQPMenu
{
    int16_t id;
    uint32_t serial = 0; // never reused, unlike an address
    std::string title;
    bool enabled = true;
    std::vector<NQPMenuItem> items;
};

// The menus of the bar, in its order.
const std::vector<NQPMenu*>& NQPI_BarMenuList();
// A change the bars and pop-ups must show at the next pump.
void NQPI_MenuChanged();
// The item `item` of the menu `menuID` chosen in the bar of the window
// `window` (0: none); 0 and 0 are Quit. Refused while a modal dialog is up.
void NQPI_ChooseMenuItem(int16_t menuID, int16_t item, uint32_t window);
// A Mac Roman text for the toolkit; Shown: as a title or an item shows it
// ('&' marks no letter).
QString NQPI_MenuText(const std::string& bytes);
QString NQPI_MenuTextShown(const std::string& bytes);
// An item's key as words ("Ctrl+Shift+S"); empty for none.
QString NQPI_MenuItemKeyText(const NQPMenuItem& item);
// Where each title takes the letter Alt opens it by: every title that can
// have a letter of its own gets one, words' first letters before the rest;
// -1 for none.
std::vector<int> NQPI_MnemonicPlaces(const std::vector<QString>& titles);
// Runs `show` with the items as the program sets them for `window` when it is
// not the active window; the model is the active window's again after.
void NQPI_WithMenusOfWindow(NQPWindow* window, const std::function<void()>& show);
