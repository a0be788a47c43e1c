// Colour filtering of the Pset Tools menu.
#pragma once

#include "NQ_Types.h"

// What to do with shadow colours in a pasted picture: 'ok  ' (Filter),
// 'cut ' (Split), 'clea' (Clear) or 'not!'.
OSType FilterPasteDialog();
// 'ok  ' (Filter), 'clea' (Clear) or 'not!'; 'not!' without asking for a built-in set.
OSType FilterShadowsDialog();
// The Filter Colors command on the selected pieces' set.
void Menu_FilterColors();
