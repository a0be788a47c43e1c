// Stand-ins for the piece-set edits of the level editor.
#include "LevelEditor.h"
#include "PieceSetDialogs.h"

// The returned outcome is value-initialised, so each member without an initialiser of its own
// starts at zero or empty.
SweepOutcome LevelEditor::XPieces(char, UInt16, UInt8, UInt8, UInt8)
{
    return {};
}

bool LevelEditor::SetPieceProp(SInt16, UInt8)
{
    return false;
}

SInt16 LevelEditor::SavePieceSet()
{
    return 0;
}

SInt16 LevelEditor::SavePieceSetPict(char)
{
    return 0;
}

SInt16 LevelEditor::SavePieceSetAlpha(char)
{
    return 0;
}

// The caller's handle is overwritten with null without being tested first, so picture must point
// to a valid variable. The rectangle comes back with all sides 0.
Rect LevelEditor::MakePiecesPict(long, PicHandle* picture)
{
    *picture = nullptr;
    return Rect{};
}

Rect LevelEditor::MakeAlphaPict(long, PicHandle* picture)
{
    *picture = nullptr;
    return Rect{};
}

void LevelEditor::DisposeHidden() {}

bool CheckBuiltInModify(PieceSet*)
{
    return false;
}

WindowRef psetDLOG = nullptr;

bool ChoosePieceSetDialog(const unsigned char*, unsigned char*, UInt8, UInt8)
{
    return false;
}
