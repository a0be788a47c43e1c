// What the test-run tests share: a private runtime folder per test, the
// responder's records, Mac Roman names, and the generated sample game.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Globals.h"
#include "TestRun.h"
#include "platform/events/EventTestKit.h"

#include "NQ_FileClass.h"
#include "NQP_Dialog.h"
#include "NQP_Testing.h"

namespace fs = std::filesystem;

// A Str255 whose bytes after the name are not zero, as a caller's buffer may be.
struct PName
{
    unsigned char bytes[256];
    explicit PName(const std::string& text, unsigned char fill = 0xEE)
    {
        std::fill(bytes, bytes + sizeof bytes, fill);
        bytes[0] = static_cast<unsigned char>(text.size());
        std::copy(text.begin(), text.end(), bytes + 1);
    }
    operator const unsigned char*() const { return bytes; }
};

inline void PressOK()
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = FourCC("ok  ");
    NQP_ResponderQueue(r);
}

class TestRunTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        mainApplFILE = FileClassOfPath((runtime.path + "/nowhere/Tarnhollow.app").c_str());
    }
    void TearDown() override
    {
        EXPECT_EQ(NQP_ResponderPending(), 0) << "scripted answers left over";
        NQP_ResponderClear();
        NQP_AEStopListening();
        NQP_AESetConnectProc(nullptr);
        NQP_AESetPeerUidProc(nullptr);
    }
    // The alerts shown since the test began, as (message, detail).
    static std::vector<std::pair<std::string, std::string>> Alerts()
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const NQPDialogRecord& r : NQP_ResponderRecords())
            out.emplace_back(r.texts.size() > 0 ? r.texts[0] : "", r.texts.size() > 1 ? r.texts[1] : "");
        return out;
    }
    eventkit::RuntimeDir runtime;
};
