/*
 * Sorts a tool's argv into a ToolArgs in one pass from left to right, and words the failures its
 * caller prints. Misuse found on the way goes through ToolUsage, whose 2 becomes the exit status.
 */
#include "ToolArgs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "LevelText.h"
#include "NQ_Paths.h"

int ToolUsage(const char* tool, const char* usage, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\n%s", tool, problem.c_str(), usage);
    return 2;
}

int ReadToolArgs(int argc, char** argv, const char* tool, const char* usage,
                 const std::set<std::string>& pathOptions, const std::set<std::string>& flagOptions,
                 ToolArgs* args)
{
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // Arguments before this one are already judged, so an unknown option ahead of --help still
        // ends with 2.
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (pathOptions.count(arg)) {
            if (i + 1 >= argc) return ToolUsage(tool, usage, arg + " needs a path");
            // The next argument is taken whatever it looks like: "--settings --install" stores
            // "--install" as the path and sets no flag. A repeated option keeps its last path.
            args->paths[arg] = argv[++i];
        } else if (flagOptions.count(arg)) {
            args->flags.insert(arg);
        } else if (!arg.empty() && arg[0] == '-') {
            // A lone "-" ends here too, while an empty argument counts as plain.
            return ToolUsage(tool, usage, "unknown option " + arg);
        } else {
            args->plain.push_back(arg);
        }
    }
    return -1;
}

std::string ToolPassword(const std::string& given)
{
    if (!given.empty()) return given;
    const char* variable = std::getenv(kLevelPasswordVariable);
    // A std::string must not be built from the null that getenv gives for an unset variable.
    return variable ? variable : "";
}

std::string WriteFailureText(int error)
{
    // An error of 0 is worded as EIO and gets no advice below.
    std::string text = FileErrorText(error ? error : EIO) + ".";
    switch (error) {
    case EFBIG:
        return text +
               " Run it again without that file-size limit (ulimit -f), or on a disk that takes larger "
               "files.";
    case ENOSPC:
    case EDQUOT:
        return text + " Free some space on the disk, then run it again.";
    case EROFS:
    case EACCES:
    case EPERM:
        return text + " Let the folder be written, or choose another, then run it again.";
    default:
        return text;
    }
}
