// The command dispatch: every menu choice to its command.
#pragma once

// The per-pass hook's menu step: runs the command of this pass's menu choice.
void CustomMenus();
