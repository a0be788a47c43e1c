// Which executable a path stands for, and the codes of launching one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int16_t {
    kNQPLaunchNoSuchFile = -43,    // nothing at the path, or an app folder without its executable
    kNQPLaunchNotExecutable = -50, // not a regular executable file; also a malformed address
    kNQPLaunchNoMemory = -108,     // the system could not make the process
    kNQPLaunchNoOpener = -10814,   // the desktop has nothing that opens the item
};

// The executable a path stands for: the path itself when it is a regular
// executable file, or for a folder "<name>.app" its Contents/MacOS/<name>.
// 0 and the executable's resolved path (UTF-8) in `out` (size `outSize`), or
// one of the codes above.
int16_t NQP_ResolveExecutable(const char* pathUtf8, char* out, int32_t outSize);
// The code of a system error met looking for or starting an executable:
// kNQPLaunchNoSuchFile when nothing is there, else kNQPLaunchNotExecutable.
int16_t NQP_LaunchErrorOf(int error);

// The folder of the running program ("" when the system does not say).
std::string NQP_ProgramFolder();
// A folder of the installed tree, given relative to the program's own folder
// (NQP_INSTALLED_DATA_DIR, NQP_INSTALLED_MODULE_DIR): its resolved path, or ""
// when it is not there (a program run from the build tree).
std::string NQP_InstalledFolder(const char* relative);
// The bundle: installed, the data folder (NQP_INSTALLED_DATA_DIR from the
// program's folder, "<prefix>/share/tarn-level-editor") when it holds
// Contents/Resources; else the nearest folder, from the running program's own
// folder upwards, that holds Contents/Resources: in the build tree, the build
// folder, for the program and the test programs below it alike. "" when none.
// Never the working folder.
std::string NQP_BundleFolder();

// Runs a program found on the PATH with an argument vector (args[0] its
// name; no shell), its standard output in `out`, its errors dropped, its
// standard input empty: the program's exit status, or -1 when it did not run
// or did not exit. What it wrote passes through no other buffer of ours.
int NQP_RunProgram(const std::vector<std::string>& args, std::string* out);
