// Every test of the file layer runs with its own HOME and XDG folders in a
// fresh folder of the build tree (a real disk, not a tmpfs), removed after.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test
{
  protected:
    std::string root; // the test's own folder
    std::string home; // $HOME
    std::string data; // $XDG_DATA_HOME
    std::string work; // a scratch folder for the test's items
    std::string cwd;  // the working folder before the test
    static constexpr const char* kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                                 "XDG_RUNTIME_DIR", "TMPDIR"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;

    void SetUp() override
    {
        // The working folder and the environment as they were, for the next test.
        cwd = fs::current_path().string();
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        const char* bundle = std::getenv("TARN_BUNDLE");
        std::string base = bundle && *bundle ? bundle : fs::current_path().string();
        std::string templ = base + "/files-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr) << templ;
        root = fs::canonical(templ).string();
        home = root + "/home";
        data = home + "/.local/share";
        work = root + "/work";
        fs::create_directories(home);
        fs::create_directories(work);
        fs::create_directories(root + "/runtime");
        chmod((root + "/runtime").c_str(), 0700);
        fs::create_directories(root + "/tmp");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    }

    void TearDown() override
    {
        std::error_code gone;
        fs::current_path(cwd, gone);
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        saved.clear();
        if (root.empty()) return;
        // Give back write permission that a test took away, so everything goes.
        std::error_code ignored;
        for (auto& entry : fs::recursive_directory_iterator(root, ignored))
            if (entry.is_directory(ignored)) chmod(entry.path().c_str(), 0700);
        fs::remove_all(root, ignored);
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }

    static mode_t Mode(const std::string& path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    static std::vector<std::string> Entries(const std::string& folder)
    {
        std::vector<std::string> names;
        for (auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
