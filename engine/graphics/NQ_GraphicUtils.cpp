// The packed-arithmetic mask table, and colour tests on rectangles.
#include "NQ_GraphicUtils.h"

UInt32 rlMask[32][32];

MaskTableConstructor::MaskTableConstructor()
{
    for (unsigned mb = 0; mb < 32; mb++)
        for (unsigned me = 0; me < 32; me++)
            rlMask[mb][me] = RotateMask(mb, me);
}

// Built during static initialisation, so the table is complete before any drawing.
MaskTableConstructor maskTableConstructor;
