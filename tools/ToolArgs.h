// The command line of the project's tools: options that take a path, flags,
// plain arguments, and --help.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct ToolArgs
{
    std::map<std::string, std::string> paths; // "--settings" -> its path
    std::set<std::string> flags;              // "--install"
    std::vector<std::string> plain;           // arguments that are no option
};

// Reads argv. pathOptions take the next argument as their value; flagOptions
// take none. Gives -1 when the tool goes on, or the exit status it ends with:
// 0 after printing the usage for --help, 2 after an unknown option or an
// option without its path (the problem and the usage on stderr).
int ReadToolArgs(int argc, char** argv, const char* tool, const char* usage,
                 const std::set<std::string>& pathOptions, const std::set<std::string>& flagOptions,
                 ToolArgs* args);

// The password a tool reads a protected levels file with: the one its
// command line gave, else TARN_LEVEL_PASSWORD's when set and not empty. The
// variable keeps the password out of the list of running programs, where
// every user of the machine reads a command line.
std::string ToolPassword(const std::string& given);

// A write that failed with `error`, for the end of a tool's line: the reason
// ("it is too large for the limits set on this program or its disk.") and,
// where one is known, what to do about it.
std::string WriteFailureText(int error);

// Prints "<tool>: <problem>" and the usage on stderr; gives 2.
int ToolUsage(const char* tool, const char* usage, const std::string& problem);
