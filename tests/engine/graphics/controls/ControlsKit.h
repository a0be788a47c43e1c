// What the tests of the further controls share: a sound recorder on
// PlaySound2D, input records filled by hand, and globals put back after each
// test.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "NQ_Audio.h"
#include "NQ_ControlsGL.h"

namespace controls_kit {

struct Sound
{
    int h, v;
};
inline std::vector<Sound> sounds;

inline void RecordSound(UInt32, UInt32, int h, int v, float, float, UInt8)
{
    sounds.push_back(Sound{h, v});
}

inline UserInput Input(UInt8 state, int h, int v, UInt32 when = 0)
{
    UserInput in;
    in.state = state;
    in.mousePoint = Point{SInt16(v), SInt16(h)};
    in.when = when;
    return in;
}

class ControlsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        sounds.clear();
        playSound2DRECORDER = RecordSound;
        ResetGlobals();
    }
    void TearDown() override
    {
        playSound2DRECORDER = nullptr;
        ResetGlobals();
    }
    static void ResetGlobals()
    {
        pressedCONTROL = firstCONTROL = navCONTROL = selectedCONTROL = nullptr;
        TextFieldGL::goodOrigin = ListGL::goodOrigin = SliderGL::goodOrigin = 1;
        TextFieldGL::firstControl = ListGL::firstControl = SliderGL::firstControl = nullptr;
        ListGL::lastClickTicks = 0;
    }
};

} // namespace controls_kit
