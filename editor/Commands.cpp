#include "Commands.h"

// Stand-in: the commands arrive with the menu bar.
void CustomMenus() {}
