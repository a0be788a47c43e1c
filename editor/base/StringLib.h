// Length-prefixed string helpers kept from the layout-window design. Every
// result holds at most 255 characters: what would go past that is cut off.
#pragma once

#include <initializer_list>

#include "NQ_Types.h"

// Appends src to dst.
void pstrcat(unsigned char* dst, const unsigned char* src);
// Copies src into dst.
void pstrcpy(unsigned char* dst, const unsigned char* src);
// dst becomes the strings of the list one after another (null ones skipped).
void concat(unsigned char* dst, std::initializer_list<const unsigned char*> strings);
// Appends a line break (a return character).
void newline(unsigned char* dst);
