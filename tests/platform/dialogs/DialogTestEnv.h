// Building scripted answers for the dialog tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "NQ_Dialogs.h"
#include "NQ_InterfaceBuilder.h"
#include "NQ_StringUtils.h"
#include "NQP_Dialog.h"

// Builds scripted user input for dialogs and queues it on the responder, which plays it once a
// dialog runs. A test therefore queues its whole script first and then calls the function that
// runs the dialog; a queued Call can look at the open window in between, and may queue more. The
// fixture clears the script around a test and gives access to the record of the latest dialog.
inline OSType Code(const char (&s)[5])
{
    return FourCC(s);
}

inline void Press(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = command;
    NQP_ResponderQueue(r);
}
inline void PressTitled(const char* title)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.text = title;
    NQP_ResponderQueue(r);
}
inline void PressTab(OSType command, int tab)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = command;
    // The tab number travels in the id field of an ordinary press.
    r.id = tab;
    NQP_ResponderQueue(r);
}
inline void Type(const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondType;
    r.text = text;
    NQP_ResponderQueue(r);
}
inline void Key(int charCode, uint16_t modifiers = 0)
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = charCode;
    r.modifiers = modifiers;
    NQP_ResponderQueue(r);
}
inline void Return()
{
    Key(13);
}
inline void Escape()
{
    Key(27);
}
inline void Paste(const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondPaste;
    r.text = text;
    NQP_ResponderQueue(r);
}
inline void SetText(OSType command, const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondSetText;
    r.command = command;
    r.text = text;
    NQP_ResponderQueue(r);
}
inline void Focus(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondFocus;
    r.command = command;
    NQP_ResponderQueue(r);
}
inline void Wait(int ms)
{
    NQPResponse r;
    r.kind = kNQPRespondWait;
    r.milliseconds = ms;
    NQP_ResponderQueue(r);
}
inline void Grab(const std::string& path)
{
    NQPResponse r;
    r.kind = kNQPRespondGrab;
    r.text = path;
    NQP_ResponderQueue(r);
}
// Takes a plain function pointer, so a lambda passed here must not capture; share data with it
// through globals.
inline void Call(void (*proc)(NQPWindow*))
{
    NQPResponse r;
    r.kind = kNQPRespondCall;
    r.proc = proc;
    NQP_ResponderQueue(r);
}

// Every test starts with an empty script and default options, and must use
// up its script.
class DialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        NQP_ResponderClear();
        dlogPARAMS.Reset();
    }
    void TearDown() override
    {
        // The leftover check has to come before the clearing, which would hide unused actions.
        // Clearing afterwards keeps them out of the next test.
        EXPECT_EQ(NQP_ResponderPending(), 0) << "scripted actions left over";
        NQP_ResponderClear();
    }
    static const NQPDialogRecord& Last()
    {
        // Static because a reference is returned: with no records yet the caller gets this default
        // record instead of a dangling one.
        static NQPDialogRecord none;
        const auto& r = NQP_ResponderRecords();
        return r.empty() ? none : r.back();
    }
};

inline std::string Text(const unsigned char* p)
{
    // The first byte is the length and the text follows it: the bytes 3, 'a', 'b', 'c' give "abc".
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}
