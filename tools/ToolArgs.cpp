#include "ToolArgs.h"

#include <cstdio>
#include <cstdlib>

#include "LevelText.h"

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
        if (arg == "--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (pathOptions.count(arg)) {
            if (i + 1 >= argc) return ToolUsage(tool, usage, arg + " needs a path");
            args->paths[arg] = argv[++i];
        } else if (flagOptions.count(arg)) {
            args->flags.insert(arg);
        } else if (!arg.empty() && arg[0] == '-') {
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
    return variable ? variable : "";
}
