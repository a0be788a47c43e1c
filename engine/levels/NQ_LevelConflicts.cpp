#include "NQ_LevelConflicts.h"

#include <charconv>
#include <cstring>

const char kConflictListSuffix[] = ".conflicts";
const char kConflictListMarker[] = "# TarnLevelText merge conflicts";

namespace {

const char* const kLayerNames[] = {"Scenery", "Background", "Lighting",   "Midground", "Items",
                                   "Secret",  "Animation",  "Foreground", "Stamps"};

// A number of the line at `at`, which moves past it; false for none.
bool ReadNumber(const std::string& line, size_t* at, long* out)
{
    const char* first = line.data() + *at;
    const auto read = std::from_chars(first, line.data() + line.size(), *out);
    if (read.ec != std::errc() || read.ptr == first) return false;
    *at = size_t(read.ptr - line.data());
    return true;
}

// The layer a line begins with, and where its " at " ends; -1 for none.
int LineLayer(const std::string& line, size_t* at)
{
    for (int l = 0; l < 9; l++) {
        const std::string name = std::string(kLayerNames[l]) + " at ";
        if (line.compare(0, name.size(), name) == 0) {
            *at = name.size();
            return l;
        }
    }
    long number = -1;
    size_t from = 6;
    if (line.compare(0, 6, "layer ") == 0 && ReadNumber(line, &from, &number) && number >= 0 &&
        number < 32768 && line.compare(from, 4, " at ") == 0) {
        *at = from + 4;
        return int(number);
    }
    return -1;
}

} // namespace

std::string LevelLayerName(int layer)
{
    return layer >= 0 && layer < 9 ? kLayerNames[layer] : "layer " + std::to_string(layer);
}

namespace {

// The cell a list's line names, if it names one.
bool LineCell(const std::string& line, ConflictCell* cell)
{
    size_t at = 0;
    const int layer = LineLayer(line, &at);
    long column = -1, row = -1;
    if (layer < 0 || !ReadNumber(line, &at, &column) || at >= line.size() || line[at++] != ',' ||
        !ReadNumber(line, &at, &row) || at >= line.size() || line[at] != ':' || column < 0 || row < 0 ||
        column > 32767 || row > 32767)
        return false;
    *cell = {SInt16(layer), SInt32(column), SInt32(row)};
    return true;
}

// Each line of a list's text after the marker's.
template <typename Each> bool EachLine(const std::string& text, Each each)
{
    const size_t marker = std::strlen(kConflictListMarker);
    if (text.compare(0, marker, kConflictListMarker) != 0) return false;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        each(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

} // namespace

std::vector<std::string> ReadConflictPlaces(const std::string& text)
{
    std::vector<std::string> places;
    EachLine(text, [&](const std::string& line) {
        ConflictCell cell;
        const size_t base = line.find(": base");
        if (line.empty() || line[0] == '#' || base == std::string::npos || LineCell(line, &cell)) return;
        places.push_back(line.substr(0, base));
    });
    return places;
}

bool ReadConflictCells(const std::string& text, std::vector<ConflictCell>* cells)
{
    cells->clear();
    return EachLine(text, [&](const std::string& line) {
        ConflictCell cell;
        if (LineCell(line, &cell)) cells->push_back(cell);
    });
}

std::vector<long> ReadConflictOurs(const std::string& text)
{
    std::vector<long> ours;
    EachLine(text, [&](const std::string& line) {
        ConflictCell cell;
        if (!LineCell(line, &cell)) return;
        long piece = -1, base = -1;
        // The numbers after the pieces' words: "(pieces 0, 798, 799)", the
        // last such part of the line, as a set's name for a piece may hold any words.
        size_t at = line.rfind(" (pieces ");
        if (at != std::string::npos && line.back() == ')') {
            at += 9;
            if (line.compare(at, 4, "none") == 0)
                at += 4;
            else if (!ReadNumber(line, &at, &base))
                at = std::string::npos;
            if (at != std::string::npos && line.compare(at, 2, ", ") == 0) {
                at += 2;
                if (!ReadNumber(line, &at, &piece) || piece < 0 || line.compare(at, 2, ", ") != 0) piece = -1;
            }
        } else if ((at = line.find(", ours ")) != std::string::npos) {
            // A list that gives the numbers as the words.
            at += 7;
            if (!ReadNumber(line, &at, &piece) || piece < 0) piece = -1;
        }
        ours.push_back(piece);
    });
    return ours;
}
