// File > Export Level as Image as a designer goes through it, its questions
// answered by the scripted responder.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExportImage.h"
#include "MenuIDs.h"
#include "MenuTable.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"

namespace editortest {

// The current level window's File > Export Level as Image, the scale
// pop-up's item `item` (from 1: 1:1, 1/2, 1/4, 1/8, 1/16, Whole Level)
// chosen, saved as `path`; `then` answers what is asked after.
inline void ExportFromMenu(int item, const std::string& path, const std::vector<NQPResponse>& then = {})
{
    NQPResponse scale = act::Press(0);
    scale.kind = kNQPRespondPopup;
    scale.signature = kImageScaleSignature;
    scale.id = kImageScaleControlID;
    scale.item = item;
    NQP_ResponderQueue(scale);
    NQP_ResponderQueue(PressCommand(FourCC("ok  ")));
    NQP_ResponderQueue(act::Choose(path));
    for (const NQPResponse& r : then)
        NQP_ResponderQueue(r);
    ChooseAndDispatch(kFileMenuID, ItemOf(MenuCommand::kExportImage), 2);
    EXPECT_EQ(NQP_ResponderPending(), 0)
        << "the export asked less than the scale, the file and what came after";
}

} // namespace editortest
