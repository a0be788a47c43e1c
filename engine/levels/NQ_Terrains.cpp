/*
 * Keeps the terrain marks of a piece set, up to nine spots a piece, and uses them to choose pieces
 * while a designer paints. A TerrainSet is edited and checked in memory and goes to and from a
 * property list beside the set. Painting first works out the terrain of each cell or corner point
 * around the stroke, then asks TerrainMatcher which piece fits the spots each cell wants, and
 * reports changes through callbacks. Terrains are numbered from 1 by their place in the list, so
 * marks must be renumbered when one is deleted. The last functions mark common piece layouts and
 * draw marks over a piece.
 */
#include "NQ_Terrains.h"

#include "NQ_BasicUtils.h"
#include "NQ_Levels.h"
#include "NQ_MacRoman.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_TextUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <unistd.h>

// Indexed by TerrainSpot, so the names must stay in that order: clockwise from the top-left
// corner, the middle last.
const char* const kTerrainSpotNames[kTerrainSpots] = {
    "top-left", "top", "top-right", "right", "bottom-right", "bottom", "bottom-left", "left", "middle"};

namespace {

struct PlistTree
{
    PlistTag root;
    // Frees the tags on each way out, the many refusals in ReadTerrains among them.
    ~PlistTree() { root.DeleteChildren(); }
};

const char kTerrainsEnding[] = ".terrains";
// ReadTerrains refuses any other number, so raising it shuts out the files already written.
const short kTerrainsVersion = 1;

// FillsCells uses this to tell a corner set from one that also marks edges or middles.
bool IsCorner(int spot)
{
    return spot == kSpotTopLeft || spot == kSpotTopRight || spot == kSpotBottomRight ||
           spot == kSpotBottomLeft;
}

// A mark as the file writes it: "-" does not matter, "0" no terrain, else the terrain's number.
std::string MarkText(UInt8 value)
{
    return value == kTerrainAny ? std::string("-") : std::to_string(int(value));
}

// Takes exactly one word for each spot. On false, `out` may be partly filled, so the caller must
// drop it. A number up to kMaxTerrains passes even when the set names no such terrain; FaultList
// reports that.
bool ReadMarks(const std::string& text, TerrainSpots* out)
{
    std::istringstream in(text);
    std::string word;
    int n = 0;
    while (in >> word) {
        // A word too many is refused before it can be written past the array.
        if (n == kTerrainSpots) return false;
        if (word == "-") {
            (*out)[size_t(n++)] = kTerrainAny;
            continue;
        }
        // At most two digits and no sign, which also keeps std::stoi from throwing.
        if (word.empty() || word.size() > 2 || word.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int value = std::stoi(word);
        if (value > kMaxTerrains) return false;
        (*out)[size_t(n++)] = UInt8(value);
    }
    return n == kTerrainSpots;
}

// A whole number of the text, nothing else: false otherwise.
bool WholeNumber(const std::string& text, long low, long high, long* out)
{
    // Six digits at most keep std::stol from overflowing. Leading zeros pass, so "7" and "07" are
    // the same number and callers must look for repeats by value and not by text.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = std::stol(text);
    // `out` is already set when the range check fails, so it counts only on true.
    return *out >= low && *out <= high;
}

// Empties the caller's set on each refusal, so a damaged file never leaves half its terrains
// behind.
SInt16 Refuse(std::string* fault, const std::string& why, TerrainSet* out)
{
    *out = TerrainSet();
    if (fault) *fault = why;
    return kLevelsDamagedErr;
}

bool IsDict(PlistTag* tag)
{
    // The type is a Pascal string: a length byte of 4, then the letters without a closing zero.
    const unsigned char* type = tag->type;
    return type && type[0] == 4 && std::memcmp(type + 1, "dict", 4) == 0;
}

// Packs the nine spots at 6 bits each, 54 bits in all, so each distinct request has its own key.
// Spots ending in 1, 2 add (1 << 6) | 2 = 66. A spot that does not matter takes 63, so terrain
// numbers must stay below that.
UInt64 KeyOf(const TerrainSpots& spots)
{
    UInt64 key = 0;
    for (UInt8 v : spots)
        key = (key << 6) | (v == kTerrainAny ? 63u : UInt64(v & 63));
    return key;
}

// Not the opposite of Marked: a piece marked empty at each spot is both marked and blank. Choose
// lets such a piece stay where no terrain is asked for.
bool Blank(const PieceMarks& m)
{
    for (UInt8 v : m.at)
        if (v != kTerrainAny && v != kTerrainEmpty) return false;
    return true;
}

} // namespace

// ---- the marks -------------------------------------------------------------------------------

bool PieceMarks::Marked() const
{
    for (UInt8 v : at)
        if (v != kTerrainAny) return true;
    return false;
}

// A single edge or middle mark makes the whole set one that fills cells. With corner marks alone
// the painter works on the points where cells meet.
bool TerrainSet::FillsCells() const
{
    for (const auto& [piece, m] : marks)
        for (int s = 0; s < kTerrainSpots; ++s)
            if (!IsCorner(s) && m.at[size_t(s)] != kTerrainAny) return true;
    return false;
}

// A piece without an entry gives default marks, so callers need no test of their own.
PieceMarks TerrainSet::MarksOf(UInt16 piece) const
{
    auto found = marks.find(piece);
    return found == marks.end() ? PieceMarks() : found->second;
}

// Marks that matter nowhere remove the piece's entry, and its weight goes with it.
void TerrainSet::SetMarks(UInt16 piece, const PieceMarks& m)
{
    if (m.Marked())
        marks[piece] = m;
    else
        marks.erase(piece);
}

// The terrains after the deleted one move down a number, and the marks follow. Deleting 2 of 3
// turns marks of 2 into "any" and marks of 3 into 2. A number out of range does nothing.
void TerrainSet::DeleteTerrain(UInt8 terrain)
{
    if (terrain < 1 || terrain > terrains.size()) return;
    terrains.erase(terrains.begin() + (terrain - 1));
    for (auto it = marks.begin(); it != marks.end();) {
        // "Any" is tested apart from the numbers, or it would be stepped down like a high terrain
        // number.
        for (UInt8& v : it->second.at)
            if (v == terrain)
                v = kTerrainAny;
            else if (v != kTerrainAny && v > terrain)
                --v;
        // A piece that carried no terrain but the deleted one has nothing left to say, so its
        // entry goes.
        if (it->second.Marked())
            ++it;
        else
            it = marks.erase(it);
    }
}

// The two special values are tested first; after them value - 1 is an index into the list.
std::string TerrainSet::NameOf(UInt8 value) const
{
    if (value == kTerrainAny) return "any";
    if (value == kTerrainEmpty) return "empty";
    if (value <= terrains.size()) return terrains[value - 1u].name;
    return "unknown terrain " + std::to_string(int(value));
}

// Gives the marks in spot order, such as "top-left Grass, top empty", and leaves out spots that do
// not matter.
std::string TerrainSet::DescribeMarks(UInt16 piece) const
{
    const PieceMarks m = MarksOf(piece);
    std::string text;
    for (int s = 0; s < kTerrainSpots; ++s) {
        if (m.at[size_t(s)] == kTerrainAny) continue;
        if (!text.empty()) text += ", ";
        text += std::string(kTerrainSpotNames[s]) + " " + NameOf(m.at[size_t(s)]);
    }
    return text.empty() ? "no marks" : text;
}

std::vector<std::string> TerrainSet::Faults(SInt32 numPieces) const
{
    std::vector<std::string> faults;
    for (const Fault& f : FaultList(numPieces))
        faults.push_back(f.text);
    return faults;
}

// Lists what is wrong without changing anything. ReadTerrains lets these faults through, because
// it does not know the piece count and does not compare names.
std::vector<TerrainSet::Fault> TerrainSet::FaultList(SInt32 numPieces) const
{
    std::vector<Fault> faults;
    // Each later terrain is reported once, against the first with its name. If 1, 2 and 3 share a
    // name, the faults are "1 and 2" and "1 and 3".
    for (size_t i = 0; i < terrains.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (terrains[i].name == terrains[j].name) {
                faults.push_back({FaultKind::kNamedTwice, "terrains " + std::to_string(j + 1) + " and " +
                                                              std::to_string(i + 1) + " are both named \"" +
                                                              MacRomanToUTF8(terrains[i].name) + "\""});
                break;
            }
    for (const auto& [piece, m] : marks) {
        if (SInt32(piece) >= numPieces) {
            faults.push_back({FaultKind::kPastTheSet, "piece " + std::to_string(piece) +
                                                          " is marked but the set has " +
                                                          std::to_string(numPieces) + " pieces"});
            // A piece past the set gets this one fault, and its spots are not looked at.
            continue;
        }
        for (int s = 0; s < kTerrainSpots; ++s) {
            const UInt8 v = m.at[size_t(s)];
            if (v != kTerrainAny && v != kTerrainEmpty && v > terrains.size())
                faults.push_back({FaultKind::kUnnamedTerrain, "piece " + std::to_string(piece) +
                                                                  " marks its " + kTerrainSpotNames[s] +
                                                                  " with terrain " + std::to_string(int(v)) +
                                                                  ", which the set does not name"});
        }
    }
    return faults;
}

// Terrains are compared in order, as their place is their number: the same terrains in another
// order make another set.
bool TerrainSet::operator==(const TerrainSet& other) const
{
    if (terrains.size() != other.terrains.size() || marks != other.marks) return false;
    for (size_t i = 0; i < terrains.size(); ++i) {
        const TerrainKind &a = terrains[i], &b = other.terrains[i];
        if (a.name != b.name || a.red != b.red || a.green != b.green || a.blue != b.blue) return false;
    }
    return true;
}

// Reports the first fault found, in the order empty, unstorable, too long, in use. `renaming` is
// the zero-based index of the terrain being renamed, which may keep its own name; a negative value
// exempts none.
TerrainNameCheck CheckTerrainName(const std::string& utf8, const TerrainSet& set, int renaming)
{
    TerrainNameCheck out;
    if (utf8.empty()) {
        out.why = TerrainNameFault::kEmpty;
        return out;
    }
    if (!UTF8ToMacRoman(utf8, out.macRoman)) {
        out.why = TerrainNameFault::kUnstorable;
        out.character = FirstUnstorableCharacter(utf8);
        return out;
    }
    // A character may exist in Mac Roman and still not be storable in the property list, so each
    // is tried alone to name the one at fault.
    for (char c : out.macRoman)
        if (!IsPlistStorable(std::string(1, c).c_str())) {
            out.why = TerrainNameFault::kUnstorable;
            out.character = c == '\t' ? "tab" : c == '\r' || c == '\n' ? "line break" : std::string(1, c);
            return out;
        }
    // Counted after the conversion, at one byte a character: an accented letter that takes two
    // bytes in UTF-8 counts as one.
    if (out.macRoman.size() > kMaxTerrainName) {
        out.why = TerrainNameFault::kTooLong;
        out.length = out.macRoman.size();
        return out;
    }
    for (size_t i = 0; i < set.terrains.size(); ++i)
        if (set.terrains[i].name == out.macRoman && int(i) != renaming) {
            out.why = TerrainNameFault::kInUse;
            // A terrain number, so one more than the index.
            out.inUse = UInt8(i + 1);
            return out;
        }
    return out;
}

// ---- the file --------------------------------------------------------------------------------

std::string TerrainsFileName(const std::string& setName)
{
    return setName + kTerrainsEnding;
}

// Terrains are written under their number from 1, pieces under their number in the set.
// ReadTerrains reads this form back, so the keys and limits of the two must change together.
std::string TerrainsText(const TerrainSet& set)
{
    PlistTree tree;
    tree.root.NewShort("Version", kTerrainsVersion);
    PlistTag* kinds = tree.root.NewDictionary("Terrains");
    for (size_t i = 0; i < set.terrains.size(); ++i) {
        const TerrainKind& k = set.terrains[i];
        PlistTag* entry = kinds->NewDictionary(std::to_string(i + 1).c_str());
        entry->NewString("Name", k.name.c_str());
        // The dialect writes a channel as a signed short: the file keeps 8 bits a channel.
        RGBColor colour{k.red, k.green, k.blue};
        entry->NewRGBColor("Color", colour);
    }
    PlistTag* pieces = tree.root.NewDictionary("Pieces");
    for (const auto& [piece, m] : set.marks) {
        PlistTag* entry = pieces->NewDictionary(std::to_string(piece).c_str());
        std::string text;
        // Joined by single blanks in spot order, for instance "1 1 0 0 - - - 1 1".
        for (UInt8 v : m.at)
            text += (text.empty() ? "" : " ") + MarkText(v);
        entry->NewString("Marks", text.c_str());
        // The usual weight of 1 is left out, and the reader takes 1 when the key is missing.
        if (m.weight != 1) entry->NewShort("Weight", SInt16(m.weight));
    }
    TextBuffer buffer;
    tree.root.SaveBuffer(&buffer);
    return std::string(reinterpret_cast<const char*>(buffer.Start()), size_t(buffer.DataSize()));
}

// Builds the set aside and hands it over at the end, so the caller gets a whole set or an empty
// one. `fault` may be null; otherwise it gets the reason as a phrase that follows the file's name.
SInt16 ReadTerrains(const std::string& text, TerrainSet* out, std::string* fault)
{
    *out = TerrainSet();
    TextBuffer buffer;
    PlistTree tree;
    bool whole = false;
    if (buffer.LoadData(text.data(), long(text.size())) != 0 || tree.root.LoadBuffer(&buffer, &whole) != 0) {
        if (fault) *fault = "it is not a property list";
        return kLevelsUnreadableErr;
    }
    // A file cut short can still parse up to the cut. Taking it would lose the marks after that
    // point at the next save.
    if (!whole) return Refuse(fault, "it ends before its last value", out);
    short version = 0;
    if (!tree.root.GetShort("Version", &version, 0) || version != kTerrainsVersion)
        return Refuse(fault, "its version is not one this editor reads", out);
    TerrainSet set;
    PlistTag* kinds = tree.root.FindDictionary("Terrains", 0);
    const UInt32 kindCount = kinds ? kinds->NumChildren() : 0;
    // Tested before the list is sized by the count.
    if (kindCount > kMaxTerrains)
        return Refuse(fault, "it names more than " + std::to_string(kMaxTerrains) + " terrains", out);
    set.terrains.resize(kindCount);
    // Entries may come in any order. As many entries as numbers, each within 1 to the count and
    // none repeated, leave no number out: with two entries, keys 1 and 3 fail at the 3.
    std::vector<bool> seen(kindCount, false);
    for (UInt32 i = 0; i < kindCount; ++i) {
        PlistTag* entry = kinds->GetChild(i);
        const std::string key = entry->GetName();
        long number = 0;
        if (!WholeNumber(key, 1, long(kindCount), &number) || seen[size_t(number - 1)] || !IsDict(entry))
            return Refuse(fault,
                          "its terrain \"" + key + "\" is not numbered 1 to " + std::to_string(kindCount) +
                              " once each",
                          out);
        seen[size_t(number - 1)] = true;
        TerrainKind& k = set.terrains[size_t(number - 1)];
        if (!entry->GetString("Name", &k.name, 0) || k.name.empty())
            return Refuse(fault, "its terrain " + key + " has no name", out);
        if (k.name.size() > kMaxTerrainName)
            return Refuse(fault,
                          "the name of its terrain " + key + " is longer than the " +
                              std::to_string(kMaxTerrainName) + " characters a terrain's name holds",
                          out);
        RGBColor colour{0, 0, 0};
        PlistTag* c = entry->GetRGBColor("Color", &colour);
        // Channels are 0 to 255 as TerrainsText writes them, not spread over 16 bits. The test
        // comes before the narrowing to UInt8, which would otherwise wrap 256 to 0.
        if (!c || colour.red > 255 || colour.green > 255 || colour.blue > 255)
            return Refuse(fault, "its terrain " + key + " has no colour of 0 to 255 a channel", out);
        k.red = UInt8(colour.red);
        k.green = UInt8(colour.green);
        k.blue = UInt8(colour.blue);
    }
    PlistTag* pieces = tree.root.FindDictionary("Pieces", 0);
    const UInt32 pieceCount = pieces ? pieces->NumChildren() : 0;
    for (UInt32 i = 0; i < pieceCount; ++i) {
        PlistTag* entry = pieces->GetChild(i);
        const std::string key = entry->GetName();
        long number = 0;
        if (!WholeNumber(key, 0, 65535, &number) || !IsDict(entry))
            return Refuse(fault, "its piece \"" + key + "\" is not a piece number", out);
        // Caught by value, so "7" followed by "07" is a repeat.
        if (set.marks.count(UInt16(number))) return Refuse(fault, "it marks piece " + key + " twice", out);
        std::string marksText;
        PieceMarks m;
        if (!entry->GetString("Marks", &marksText, 0) || !ReadMarks(marksText, &m.at))
            return Refuse(fault,
                          "the marks of piece " + key + " are not " + std::to_string(int(kTerrainSpots)) +
                              " values of \"-\", 0 or a terrain's number",
                          out);
        short weight = 1;
        // A missing weight leaves the 1 set above. Zero is refused because a piece of no weight
        // would never be drawn by Choose.
        if (entry->GetShort("Weight", &weight, 0) && (weight < 1 || weight > 1000))
            return Refuse(fault, "the weight of piece " + key + " is not 1 to 1000", out);
        m.weight = UInt16(weight);
        set.marks[UInt16(number)] = m;
    }
    *out = std::move(set);
    return 0;
}

// When the read reports no file, its result is returned as it is and the set stays empty. This
// pairs with SaveTerrains, which keeps no file for an empty set.
SInt16 LoadTerrains(const std::string& folder, const std::string& setName, TerrainSet* out,
                    std::string* fault)
{
    *out = TerrainSet();
    std::string path;
    if (!JoinPathName(folder, TerrainsFileName(setName).c_str(), &path)) {
        if (fault) *fault = "its name cannot be a file's";
        return kLevelsNotFoundErr;
    }
    std::string text;
    bool none = false;
    if (const SInt16 err = ReadSmallLevelsFile(path, "a marks file", &text, &none, fault); err != 0 || none)
        return err;
    return ReadTerrains(text, out, fault);
}

SInt16 SaveTerrains(const std::string& folder, const std::string& setName, const TerrainSet& set)
{
    std::string path;
    if (!JoinPathName(folder, TerrainsFileName(setName).c_str(), &path)) {
        // No system call has failed here, so errno is given a reason for the caller to show.
        errno = EINVAL;
        return kLevelsWriteErr;
    }
    if (set.Empty()) {
        // A file that was never there is as good as removed.
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return kLevelsWriteErr;
        return 0;
    }
    FILE* file = OpenFileInDirectory(TerrainsFileName(setName).c_str(), folder, "wb");
    if (!file) return kLevelsWriteErr;
    const std::string text = TerrainsText(set);
    const bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closed even after a short write, so the file is not left open; the save succeeds only if
    // both went through.
    const SInt16 closed = CloseFile(&file);
    return wrote && closed == 0 ? 0 : kLevelsWriteErr;
}

// ---- the matcher -----------------------------------------------------------------------------

TerrainMatcher::TerrainMatcher(const TerrainSet& s) : set(s)
{
    // The list is made once, so marks changed later do not reach a matcher already built.
    for (const auto& [piece, m] : set.marks)
        if (m.Marked()) pieces.emplace_back(piece, m);
    // Held as a function so that another source of draws can take its place. Choose expects a
    // number from 0 to n - 1.
    random = [](UInt32 n) { return UInt32(RandomOf(n)); };
}

// Compares the request with each marked piece once and keeps the answer under its key. `last`
// points into the cache, so the cache must be a container that does not move its elements when it
// grows.
const TerrainMatcher::Found& TerrainMatcher::Find(const TerrainSpots& wanted)
{
    const UInt64 key = KeyOf(wanted);
    // Neighbouring cells mostly ask alike: the last answer first.
    if (last && key == lastKey) return *last;
    auto it = cache.find(key);
    if (it != cache.end()) {
        lastKey = key;
        last = &it->second;
        return it->second;
    }
    Found found;
    int fewest = kTerrainSpots + 1;
    for (const auto& [piece, m] : pieces) {
        int wrong = 0;
        // A spot is wrong only when both sides name something and differ; "any" on either side
        // agrees with everything.
        for (size_t s = 0; s < kTerrainSpots; ++s)
            if (m.at[s] != kTerrainAny && wanted[s] != kTerrainAny && m.at[s] != wanted[s]) ++wrong;
        if (wrong == 0) {
            found.exact.push_back(piece);
            found.weights.push_back(m.weight);
            found.totalWeight += m.weight;
        } else if (wrong < fewest) {
            fewest = wrong;
            found.nearest = piece;
        }
    }
    lastKey = key;
    last = &cache.emplace(key, std::move(found)).first->second;
    return *last;
}

const std::vector<UInt16>& TerrainMatcher::Matches(const TerrainSpots& wanted)
{
    return Find(wanted).exact;
}

// Answers with the piece for a cell and whether it fits exactly; -1 means the cell is to be empty.
// `current` is the cell's piece now, or -1 for none of the set's.
TerrainChoice TerrainMatcher::Choose(const TerrainSpots& wanted, SInt32 current)
{
    bool blankWanted = true;
    for (UInt8 v : wanted)
        if (v != kTerrainAny && v != kTerrainEmpty) blankWanted = false;
    if (blankWanted) {
        // Nothing asked of the cell: a piece of no terrain stays, a terrain's goes.
        if (current >= 0 && Blank(set.MarksOf(UInt16(current)))) return {current, true};
        return {-1, true};
    }
    const Found& found = Find(wanted);
    // With no exact fit the piece with the fewest wrong spots is offered and flagged, so that the
    // painter can report the cell.
    if (found.exact.empty()) return {found.nearest, false};
    // A piece that already fits stays, so painting over the same cells again does not shuffle the
    // variants.
    if (current >= 0 &&
        std::find(found.exact.begin(), found.exact.end(), UInt16(current)) != found.exact.end())
        return {current, true};
    if (found.exact.size() == 1) return {found.exact[0], true};
    // Weighted draw. With weights 1 and 3 the total is 4: a draw of 0 takes the first piece, and 2
    // goes past it, becomes 1 and falls within the second's 3.
    UInt32 draw = random(found.totalWeight);
    for (size_t i = 0; i < found.exact.size(); ++i) {
        if (draw < found.weights[i]) return {found.exact[i], true};
        draw -= found.weights[i];
    }
    return {found.exact.back(), true};
}

// ---- painting --------------------------------------------------------------------------------

namespace {

// A piece a cell can hold: in the set, not numbered 0, and drawn (the stamp
// places no piece whose draw property is 0 either).
bool Placeable(UInt16 piece, const Level& level, PieceSet& set)
{
    // The range test has to come before GlobalPiece is asked about the number.
    if (SInt32(piece) >= set.numPieces) return false;
    const UInt16 global = set.GlobalPiece(piece);
    return global != 0 && global < level.propTable.Size() && level.propTable[global] != 0;
}

TerrainSet Placeable(const TerrainSet& all, const Level& level, PieceSet& set)
{
    TerrainSet out;
    // All terrains are copied, used or not, as the marks refer to them by number.
    out.terrains = all.terrains;
    for (const auto& [piece, m] : all.marks)
        if (Placeable(piece, level, set)) out.marks[piece] = m;
    return out;
}

} // namespace

// One placeable piece is enough to paint with, so the search ends at the first. Otherwise the
// marked pieces are sorted into three reasons, each with its count and first piece.
TerrainsPaintable WhyTerrainsUnpaintable(const TerrainSet& terrains, const Level& level, PieceSet& pieceSet)
{
    using W = TerrainsUnpaintable;
    if (terrains.terrains.empty()) return {W::kNoTerrains, 0, 0};
    if (terrains.marks.empty()) return {W::kNoMarks, 0, 0};
    TerrainsPaintable past{W::kPastTheSet, 0, 0}, zero{W::kNumberedZero, 0, 0}, undrawn{W::kNotDrawn, 0, 0};
    for (const auto& [piece, m] : terrains.marks) {
        if (Placeable(piece, level, pieceSet)) return {W::kPaintable, piece, 0};
        // A piece past the set must be sorted out first, before its global number is looked up.
        TerrainsPaintable& why = SInt32(piece) >= pieceSet.numPieces ? past
                                 : pieceSet.GlobalPiece(piece) == 0  ? zero
                                                                     : undrawn;
        if (why.count++ == 0) why.piece = piece;
    }
    // The set's own pieces first: they are what a designer mends.
    return undrawn.count ? undrawn : zero.count ? zero : past;
}

// The matcher is built from the filtered `terrains` member, so that member has to be declared
// ahead of it. Whether the set fills cells is read from the unfiltered marks, so pieces that
// cannot be placed do not change the way of painting.
TerrainPainter::TerrainPainter(Level& l, SInt8 lay, PieceSet& ps, const TerrainSet& t)
    : level(l), layer(lay), pieceSet(ps), terrains(Placeable(t, l, ps)), matcher(terrains),
      fillsCells(t.FillsCells())
{
    // A table by piece number, quicker to ask than the map for each cell. The filter has dropped
    // pieces at or past numPieces, so the indexing below stays in range.
    byPiece.resize(size_t(std::max<SInt16>(pieceSet.numPieces, 0)));
    for (const auto& [piece, m] : terrains.marks)
        byPiece[piece] = m;
}

// An empty cell, one holding 0xFFFF and a piece of another set all tell nothing about the terrain.
UInt8 TerrainPainter::MarkAt(SInt16 x, SInt16 y, TerrainSpot spot) const
{
    const UInt16 global = level.GetPiece(layer, SInt32(x) + SInt32(y) * level.sizeX);
    if (global == 0 || global == 0xFFFF) return kTerrainAny;
    const UInt16 local = pieceSet.LocalPiece(global);
    // The local number counts only if it leads back to the same global piece, which shows that the
    // piece is one of this set's.
    if (local >= UInt16(pieceSet.numPieces) || pieceSet.GlobalPiece(local) != global) return kTerrainAny;
    return byPiece[local].at[spot];
}

// Works in three stages: find the cells near the stroke, settle the terrain of the area around
// them, then choose a piece for each near cell. The level is not written here: `set` gets each
// changed cell and `unmatched`, if given, each cell without an exact fit. Cells outside the level
// are ignored.
void TerrainPainter::Paint(const std::vector<SInt32>& cells, UInt8 terrain, const SetCell& set,
                           const Unmatched& unmatched)
{
    const SInt32 W = level.sizeX, H = level.sizeY;
    if (cells.empty() || W <= 0 || H <= 0) return;
    // The cells come mostly in order: a cell's row is worked out only when it
    // leaves the last one's.
    SInt32 rowOf = -1, rowStart = 0;
    // With W = 100, cell 205 gives row 2 and rowStart 200. Cell 206 is then 6 into that row and
    // needs no division. It must be called before rowStart is used for the column.
    auto row = [&](SInt32 c) {
        if (rowOf < 0 || c < rowStart || c - rowStart >= W) {
            rowOf = c / W;
            rowStart = rowOf * W;
        }
        return rowOf;
    };
    SInt32 x0 = W, y0 = H, x1 = -1, y1 = -1;
    for (SInt32 c : cells) {
        if (c < 0 || c >= W * H) continue;
        const SInt32 y = row(c), x = c - rowStart;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    if (x1 < 0) return;
    // The area read: the cells painted, the cells around them that may take a
    // new piece, and the cells around those, whose pieces tell the terrain.
    const SInt32 ax0 = std::max<SInt32>(0, x0 - 2), ay0 = std::max<SInt32>(0, y0 - 2);
    const SInt32 ax1 = std::min<SInt32>(W - 1, x1 + 2), ay1 = std::min<SInt32>(H - 1, y1 + 2);
    const SInt32 aw = ax1 - ax0 + 1, ah = ay1 - ay0 + 1;
    const size_t area = size_t(aw) * size_t(ah);
    auto at = [&](SInt32 x, SInt32 y) { return size_t(x - ax0) + size_t(y - ay0) * size_t(aw); };
    std::vector<UInt8> painted(area, 0), near(area, 0);
    for (SInt32 c : cells)
        if (c >= 0 && c < W * H) {
            const SInt32 y = row(c);
            painted[at(c - rowStart, y)] = 1;
        }
    // A cell is near when a painted cell touches it: the painted cells
    // widened a cell across, then a cell down.
    {
        // Two passes give the whole 3 x 3 block, diagonals included. Done in place, the first pass
        // would spread a mark along the entire row.
        std::vector<UInt8> across(area, 0);
        for (SInt32 y = 0; y < ah; ++y) {
            const UInt8* p = &painted[size_t(y) * size_t(aw)];
            UInt8* a = &across[size_t(y) * size_t(aw)];
            for (SInt32 x = 0; x < aw; ++x)
                a[x] = UInt8(p[x] | (x > 0 ? p[x - 1] : 0) | (x + 1 < aw ? p[x + 1] : 0));
        }
        for (SInt32 y = 0; y < ah; ++y) {
            const UInt8* a = &across[size_t(y) * size_t(aw)];
            // At the area's top and bottom the row stands in for its missing neighbour, which adds
            // nothing to the result.
            const UInt8* above = y > 0 ? a - aw : a;
            const UInt8* below = y + 1 < ah ? a + aw : a;
            UInt8* n = &near[size_t(y) * size_t(aw)];
            for (SInt32 x = 0; x < aw; ++x)
                n[x] = UInt8(a[x] | above[x] | below[x]);
        }
    }

    // Each cell's piece read once, with its place in the set (-1: none of the
    // set's) and whose marks tell the terrain (-1: none, as for an empty cell).
    std::vector<UInt16> global(area, 0);
    std::vector<SInt16> current(area, -1), marked(area, -1);
    {
        UInt16 lastGlobal = 0;
        SInt16 lastLocal = -1;
        for (SInt32 y = ay0; y <= ay1; ++y)
            for (SInt32 x = ax0; x <= ax1; ++x) {
                const size_t i = at(x, y);
                const UInt16 g = global[i] = level.GetPiece(layer, x + y * W);
                if (g == 0) continue;
                // Runs of one piece are common, so the last lookup is kept. Starting from 0 is no
                // false hit, because empty cells have been passed over.
                if (g != lastGlobal) {
                    const UInt16 local = pieceSet.LocalPiece(g);
                    lastGlobal = g;
                    lastLocal = local < UInt16(pieceSet.numPieces) && pieceSet.GlobalPiece(local) == g
                                    ? SInt16(local)
                                    : SInt16(-1);
                }
                // `current` and `marked` differ for 0xFFFF alone, which never tells a terrain.
                current[i] = lastLocal;
                if (g != 0xFFFF) marked[i] = lastLocal;
            }
    }
    static const PieceMarks kNoMarks;
    auto marksAt = [&](size_t i) -> const PieceMarks& {
        return marked[i] < 0 ? kNoMarks : byPiece[size_t(marked[i])];
    };

    // The terrain of every cell (a set that fills cells) or of every corner
    // point (a corner set) in the area, the painted ones taking the terrain.
    std::vector<UInt8> cellTerrain;
    std::vector<UInt8> pointTerrain; // (aw + 1) x (ah + 1) points, the top-left corner of each cell
    // Neighbouring cells share their points, so 3 x 3 cells have 4 x 4 of them. Cell x, y owns the
    // point at x, y and reaches to x + 1, y + 1.
    const SInt32 pw = aw + 1;
    auto point = [&](SInt32 px, SInt32 py) -> UInt8& {
        return pointTerrain[size_t(px - ax0) + size_t(py - ay0) * size_t(pw)];
    };
    if (fillsCells) {
        cellTerrain.resize(area);
        for (size_t i = 0; i < area; ++i) {
            // In a set that fills cells the middle mark alone says what terrain a cell is; a
            // middle that does not matter counts as empty.
            const UInt8 v = painted[i] ? terrain : marksAt(i).at[kSpotMiddle];
            cellTerrain[i] = v == kTerrainAny ? kTerrainEmpty : v;
        }
    } else {
        pointTerrain.assign(size_t(pw) * size_t(ah + 1), kTerrainAny);
        // The pieces' marks first, a cell's corners in turn; then the cells painted over them.
        static const TerrainSpot kCorner[4] = {kSpotTopLeft, kSpotTopRight, kSpotBottomLeft,
                                               kSpotBottomRight};
        for (SInt32 y = ay0; y <= ay1; ++y)
            for (SInt32 x = ax0; x <= ax1; ++x) {
                const size_t i = at(x, y);
                if (painted[i] || marked[i] < 0) continue;
                const PieceMarks& m = byPiece[size_t(marked[i])];
                for (int k = 0; k < 4; ++k) {
                    // Bit 0 of k steps right and bit 1 steps down, matching the order of kCorner:
                    // k = 2 is the point at x, y + 1, the bottom-left.
                    UInt8& p = point(x + (k & 1), y + (k >> 1));
                    // Where pieces disagree about a shared point, the first to name it in reading
                    // order wins.
                    if (p == kTerrainAny) p = m.at[kCorner[k]];
                }
            }
        // A pass of its own after the marks, so the stroke has the last word on each point it
        // touches, whichever neighbour was read first.
        for (SInt32 y = ay0; y <= ay1; ++y)
            for (SInt32 x = ax0; x <= ax1; ++x)
                if (painted[at(x, y)])
                    for (int k = 0; k < 4; ++k)
                        point(x + (k & 1), y + (k >> 1)) = terrain;
        for (UInt8& p : pointTerrain)
            if (p == kTerrainAny) p = kTerrainEmpty;
    }

    // What each cell near the stroke asks for is read from the terrains
    // above, never from the level, so each cell takes its piece as it is reached.
    SInt32 lastChoice = -1;
    UInt16 lastPiece = 0;
    for (SInt32 y = ay0; y <= ay1; ++y)
        for (SInt32 x = ax0; x <= ax1; ++x) {
            const size_t i = at(x, y);
            if (!near[i]) continue;
            TerrainSpots spots;
            spots.fill(kTerrainAny);
            if (fillsCells) {
                const UInt8 own = cellTerrain[i];
                // Past the level's edge the terrain goes on as the cell's own.
                auto of = [&](SInt32 dx, SInt32 dy) {
                    const SInt32 nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= W || ny >= H) return own;
                    // Within the area, since a near cell lies at most one from the stroke and its
                    // neighbours at most two.
                    return cellTerrain[at(nx, ny)];
                };
                // An edge carries the cell's terrain only toward a neighbour of the same terrain.
                // Toward any other it asks for empty, not for the neighbour's terrain.
                auto edge = [&](SInt32 dx, SInt32 dy) { return of(dx, dy) == own ? own : kTerrainEmpty; };
                auto corner = [&](SInt32 dx, SInt32 dy) {
                    // A corner counts only if both cells beside it and the diagonal one are alike.
                    // With the cell above different, the top-right corner is empty whatever lies
                    // diagonally. BlobLayoutMasks keeps the same rule.
                    return of(dx, 0) == own && of(0, dy) == own && of(dx, dy) == own ? own : kTerrainEmpty;
                };
                spots[kSpotMiddle] = own;
                spots[kSpotTop] = edge(0, -1);
                spots[kSpotRight] = edge(1, 0);
                spots[kSpotBottom] = edge(0, 1);
                spots[kSpotLeft] = edge(-1, 0);
                spots[kSpotTopLeft] = corner(-1, -1);
                spots[kSpotTopRight] = corner(1, -1);
                spots[kSpotBottomRight] = corner(1, 1);
                spots[kSpotBottomLeft] = corner(-1, 1);
            } else {
                spots[kSpotTopLeft] = point(x, y);
                spots[kSpotTopRight] = point(x + 1, y);
                spots[kSpotBottomLeft] = point(x, y + 1);
                spots[kSpotBottomRight] = point(x + 1, y + 1);
            }
            const SInt32 now = current[i];
            // A piece of another set, or one this set does not mark, is the
            // designer's: it stays where nothing is painted, whatever the
            // terrain around it asks.
            if (global[i] != 0 && !painted[i] && (now < 0 || !byPiece[size_t(now)].Marked())) continue;
            const TerrainChoice choice = matcher.Choose(spots, now);
            if (choice.piece != lastChoice) {
                lastChoice = choice.piece;
                lastPiece = choice.piece < 0 ? UInt16(0) : pieceSet.GlobalPiece(UInt16(choice.piece));
            }
            // Cells that keep their piece are not reported, so the caller sees real changes alone.
            if (lastPiece != global[i]) set(SInt16(x), SInt16(y), lastPiece);
            // Reported even when the nearest piece was already there and nothing was set.
            if (!choice.exact && unmatched) unmatched(SInt16(x), SInt16(y));
        }
}

// ---- the usual layouts -----------------------------------------------------------------------

void MarkCornerLayout(TerrainSet* set, UInt16 first, UInt8 terrain)
{
    // Sixteen pieces, one for each combination of corners, bit 0 being the top-left and the bits
    // going clockwise. Piece first + 5 has bits 0 and 2 set, so its top-left and bottom-right
    // carry the terrain and the other two are empty. Earlier marks of these pieces are replaced.
    static const TerrainSpot kCorners[4] = {kSpotTopLeft, kSpotTopRight, kSpotBottomRight, kSpotBottomLeft};
    for (UInt16 i = 0; i < 16; ++i) {
        PieceMarks m;
        for (int b = 0; b < 4; ++b)
            m.at[kCorners[b]] = (i >> b) & 1 ? terrain : kTerrainEmpty;
        set->marks[UInt16(first + i)] = m;
    }
}

// Bits 0 to 3 are top, right, bottom and left; 4 to 7 are the corners clockwise from the top-left.
// A corner is allowed only together with both edges that meet there, which leaves 47 of the 256
// masks, in rising order.
std::vector<UInt8> BlobLayoutMasks()
{
    std::vector<UInt8> masks;
    for (int mask = 0; mask < 256; ++mask) {
        auto has = [mask](int bit) { return ((mask >> bit) & 1) != 0; };
        // Mask 16, a top-left corner alone, is loose and dropped; 25 = 16 + 8 + 1 has the left and
        // top edges too and stays.
        const bool loose = (has(4) && !(has(0) && has(3))) || (has(5) && !(has(0) && has(1))) ||
                           (has(6) && !(has(2) && has(1))) || (has(7) && !(has(2) && has(3)));
        if (!loose) masks.push_back(UInt8(mask));
    }
    return masks;
}

void MarkBlobLayout(TerrainSet* set, UInt16 first, UInt8 terrain)
{
    // The order must match the bits BlobLayoutMasks tests.
    static const TerrainSpot kBits[8] = {kSpotTop,     kSpotRight,    kSpotBottom,      kSpotLeft,
                                         kSpotTopLeft, kSpotTopRight, kSpotBottomRight, kSpotBottomLeft};
    const std::vector<UInt8> masks = BlobLayoutMasks();
    // A piece's place in the layout is its mask's place in the list, not the mask itself: masks 0
    // to 15 fall on pieces 0 to 15, but piece 16 has mask 25. The middle carries the terrain in
    // each.
    for (size_t i = 0; i < masks.size(); ++i) {
        PieceMarks m;
        for (int b = 0; b < 8; ++b)
            m.at[kBits[b]] = (masks[i] >> b) & 1 ? terrain : kTerrainEmpty;
        m.at[kSpotMiddle] = terrain;
        set->marks[UInt16(first + i)] = m;
    }
}

// ---- the marks drawn over a piece -----------------------------------------------------------

namespace {

// The spots by third of the piece, down then across.
constexpr TerrainSpot kSpotOfThird[3][3] = {{kSpotTopLeft, kSpotTop, kSpotTopRight},
                                            {kSpotLeft, kSpotMiddle, kSpotRight},
                                            {kSpotBottomLeft, kSpotBottom, kSpotBottomRight}};

// A spot's third across (0 left, 1 middle, 2 right) and down.
void ThirdOf(TerrainSpot spot, int* across, int* down)
{
    // Searches the same table TerrainSpotAt reads, so the spot clicked and the mark drawn agree.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (kSpotOfThird[r][c] == spot) {
                *across = c;
                *down = r;
                return;
            }
    *across = *down = 1;
}

// Where a square of `side` stands along a span: at its start, its middle or its end.
SInt32 Placed(SInt32 start, SInt32 end, SInt32 side, int third)
{
    // On a span of 0 to 32 a square of 8 starts at 0, 12 or 24.
    return third == 0 ? start : third == 2 ? end - side : start + (end - start - side) / 2;
}

} // namespace

// The right and bottom borders lie outside the cell. A point outside, or a cell without area,
// gives kTerrainSpots, which is no spot and must not be used as an index.
TerrainSpot TerrainSpotAt(const Rect& cell, SInt16 h, SInt16 v)
{
    const SInt32 w = cell.right - cell.left, ht = cell.bottom - cell.top;
    if (w <= 0 || ht <= 0 || h < cell.left || h >= cell.right || v < cell.top || v >= cell.bottom)
        return kTerrainSpots;
    // Multiplying before dividing spreads the remainder. In a cell 32 wide, columns 0 to 10 are
    // the first third, 11 to 21 the second and 22 to 31 the last; the range test above keeps the
    // result at 2 or less.
    return kSpotOfThird[(v - cell.top) * 3 / ht][(h - cell.left) * 3 / w];
}

Rect TerrainMarkRect(const Rect& cell, TerrainSpot spot)
{
    // A quarter of the cell's width, but at least 4 pixels: 32 gives 8, while 10 would give 2 and
    // gets 4. The height takes no part.
    const SInt32 side = std::max<SInt32>(4, (cell.right - cell.left) / 4);
    int across = 1, down = 1;
    ThirdOf(spot, &across, &down);
    const SInt32 left = Placed(cell.left, cell.right, side, across);
    const SInt32 top = Placed(cell.top, cell.bottom, side, down);
    return Rect{SInt16(top), SInt16(left), SInt16(top + side), SInt16(left + side)};
}

// Draws into a packed 32-bit image whose rows are `width` pixels long. Spots that do not matter
// are left alone, and so is a mark whose terrain the set does not name.
void DrawTerrainMarks(UInt32* pixels, SInt32 width, SInt32 height, const Rect& cell, const PieceMarks& marks,
                      const TerrainSet& set)
{
    if (!pixels) return;
    for (int s = 0; s < kTerrainSpots; ++s) {
        const UInt8 value = marks.at[size_t(s)];
        if (value == kTerrainAny) continue;
        // White inside stands for a spot marked empty.
        UInt32 inside = 0xFFFFFFu;
        if (value != kTerrainEmpty) {
            if (value > set.terrains.size()) continue;
            const TerrainKind& k = set.terrains[value - 1u];
            // Packed as red, green, blue from the high end: 255, 128, 0 becomes 0xFF8000.
            inside = UInt32(k.red) << 16 | UInt32(k.green) << 8 | k.blue;
        }
        const Rect r = TerrainMarkRect(cell, TerrainSpot(s));
        // Clipped to the image, as the cell may hang over its edge.
        for (SInt32 y = std::max<SInt32>(r.top, 0); y < std::min<SInt32>(r.bottom, height); ++y)
            for (SInt32 x = std::max<SInt32>(r.left, 0); x < std::min<SInt32>(r.right, width); ++x) {
                // Measured on the unclipped square, so a mark cut by the image's edge shows no
                // false border along the cut.
                const bool frame = y == r.top || y == r.bottom - 1 || x == r.left || x == r.right - 1;
                pixels[size_t(y) * size_t(width) + size_t(x)] = frame ? 0u : inside;
            }
    }
}
