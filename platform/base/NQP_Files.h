// Opening a file to read it without ever waiting on it: a named pipe, a
// device or a socket at the path is refused, never opened for reading.
#pragma once

#include <cstdio>

// A read-only descriptor on the regular file at `path`, or -1 with errno
// set: EINVAL for anything but a regular file, ELOOP for a symbolic link in
// the last place when followLastLink is false. The descriptor is blocking
// again when it is given back (a regular file never waits).
int NQP_OpenRegularFile(const char* path, bool followLastLink);
// The same as a stdio stream for reading ("rb"), or null.
FILE* NQP_OpenRegularStream(const char* path, bool followLastLink);
