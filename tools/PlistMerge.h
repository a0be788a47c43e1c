// The property lists of a levels file other than its levels, for git: piece
// sets, sky maps, the options file and the world's places, as text for the
// diff (a line for each key and value) and merged field by field.
#pragma once

#include <string>
#include <vector>

// The kinds of property list a levels file holds beside its levels. A new
// kind (a list kept beside each piece set) joins here, in PlistKindOfPath's
// and PlistKindOfWord's tables, and in the keys it is read under
// (PlistKeys).
enum class PlistKind { kPieceSet, kSkyMap, kOptions, kTerrains, kPlaces };

// The kind of a file by its place in a levels file ("…/Piece Sets/Moss.plist",
// "…/Piece Sets/Moss.terrains", "…/Sky Maps/Dusk.plist", "…/Options.txt",
// "…/World.places"):
// false for a level or another file.
bool PlistKindOfPath(const std::string& path, PlistKind* kind);

// The kind a word of the command line names ("set", "sky", "options", "terrains", "places").
bool PlistKindOfWord(const std::string& word, PlistKind* kind);

// The text of such a file for git's diff: its deciphered property list, a
// line for each key and each value, the options' password never shown. A
// file that does not read under any key given is shown as protected, or as
// damaged, with a line that changes with its bytes. `levelsFile` is the
// levels file's folder name when known (for its password).
std::string PlistFileText(const std::string& path, PlistKind kind, const std::string& optionsKey,
                          const std::string& levelsFile);

// Git's merge driver for such a file: the three sides deciphered, merged a
// field at a time (git's own merge of their lines, each field kept apart),
// and written over `oursPath` under the key ours was read with. Where both
// sides changed one field each its own way, ours' value stays and the field
// is named on standard error (never its value), exit 1; a side that does not
// read is refused in words, `oursPath` left as it was, exit 1.
int MergePlistFiles(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
                    const std::string& path, PlistKind kind, const std::string& optionsKey);
