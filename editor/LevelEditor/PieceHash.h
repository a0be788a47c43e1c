// The piece hash: what the object builders know of every game piece.
#pragma once

void SetupPieceHash();
