// The second editor's side: its script, step by step (see SecondEditor::Start).
#include "editor/ondisk/OnDiskKit.h"

namespace editortest {
namespace {

// Plays the other editor in a process of its own, driven by a script: a step may queue an answer
// before the call whose dialog takes it, and outcomes go to results.txt in the sync folder. Empty
// signal files in that folder keep it in step with the test that started it. An answer word not
// matched here, such as "none", queues nothing, for a call that should ask nothing.
void Answer(const std::string& answer)
{
    if (answer == "anyway" || answer == "replace")
        Press("ok  ");
    else if (answer == "cancel")
        ReturnKey(); // the default button
}

TEST(SecondEditor, FollowsItsScript)
{
    const std::string sync = std::getenv(SecondEditor::kSyncVariable);
    std::string results;
    for (const ScriptStep& step : ScriptSteps(std::getenv(SecondEditor::kScriptVariable))) {
        const std::string &verb = step.verb, &rest = step.rest;
        SCOPED_TRACE(step.text);
        if (verb == "alerts") {
            // OK for the alerts the next step shows.
            for (int n = std::atoi(rest.c_str()); n > 0; --n)
                Press("ok  ");
            // Skips the pending check after the chain: these presses must stay queued until the
            // next step's dialogs take them.
            continue;
        }
        if (verb == "open") {
            // The answer is the last word, as names may hold spaces: "Sample Adventure anyway"
            // opens "Sample Adventure" and answers "anyway".
            const size_t space = rest.rfind(' ');
            Answer(rest.substr(space + 1));
            results += "open " + std::to_string(Menu_OpenLevelsFile(rest.substr(0, space).c_str())) + "\n";
        } else if (verb == "level") {
            results += "level " + std::to_string(OpenLevelWindow(rest) != nullptr) + "\n";
        } else if (verb == "stamp") {
            UInt32 cell = 0;
            UInt16 piece = 0;
            std::stringstream(rest) >> cell >> piece;
            ASSERT_NE(levelEDIT, nullptr);
            levelEDIT->level->piece[0][cell] = piece;
            levelEDIT->changed = 1;
        } else if (verb == "save") {
            Answer(rest);
            results += "save " + std::to_string(Menu_SaveLevel(false, false) == FourCC("ok  ")) + "\n";
        } else if (verb == "password") {
            results += "password " + std::to_string(ChangePassword(rest)) + "\n";
        } else if (verb == "signal") {
            WriteFile(sync + "/" + rest, "");
        } else if (verb == "wait") {
            // The script goes no further on a signal that never came.
            ASSERT_TRUE(SignalCame(sync, rest));
        } else if (verb == "quit") {
            // Closing the windows forgets the dialogs shown so far.
            RecordDialogs(sync);
            CloseAllLevelWindows();
            FinishMainProgram();
            EXPECT_TRUE(NQP_ResponderRecords().empty()) << "quitting asks nothing";
            WriteFile(sync + "/results.txt", results);
            break;
        } else {
            ADD_FAILURE() << "no such step";
        }
        EXPECT_EQ(NQP_ResponderPending(), 0) << "an answer no dialog took";
        // Rewritten after each step that gets here, so a test woken by a later signal finds the
        // earlier outcomes on disk.
        WriteFile(sync + "/results.txt", results);
        RecordDialogs(sync);
    }
}

} // namespace
} // namespace editortest
