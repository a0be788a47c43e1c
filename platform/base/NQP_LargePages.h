// The C library's heap on the system's large pages.
#pragma once

// Starts the program again, at once, with the C library's allocator laying
// its heap on the system's large pages, where the system gives them only on
// request; returns when the program goes on in this process (it already does
// so, the system has no large pages to give, the program runs under a memory
// checker, or the new start failed). The environment is as it was again when
// it returns, so programs started from here do not inherit the setting. Call
// it first thing, before the process holds anything a new start would lose.
void NQP_RunWithHeapOnLargePages();
