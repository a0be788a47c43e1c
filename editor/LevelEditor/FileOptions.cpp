#include "FileOptions.h"

FilePrefs filePREFS;

// Stand-in: the options file comes with the levels-file commands.
void SaveFileOptions() {}
