#include "PlistMerge.h"
#include "LevelText.h"

#include "NQ_DataUtils.h"
#include "NQ_FileClass.h"
#include "NQ_Globals.h"
#include "NQ_Levels.h"
#include "NQ_PLISTs.h"
#include "NQ_Paths.h"
#include "NQ_StringUtils.h"
#include "NQ_Terrains.h"
#include "NQ_TextUtils.h"
#include "NQ_World.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

const char kTool[] = "TarnLevelText";

// Each kind: the folder of the levels file it lies in and the ending of its
// files there (or its own file name), and the word that names it on the
// command line. A set's terrain marks lie beside it, plain.
const struct
{
    const char* folder;
    const char* ending;
    const char* file;
    const char* word;
    PlistKind kind;
} kKinds[] = {
    {"Piece Sets", ".plist", nullptr, "set", PlistKind::kPieceSet},
    {"Piece Sets", ".terrains", nullptr, "terrains", PlistKind::kTerrains},
    {"Sky Maps", ".plist", nullptr, "sky", PlistKind::kSkyMap},
    {nullptr, nullptr, "Options.txt", "options", PlistKind::kOptions},
    {nullptr, nullptr, kWorldPlacesFileName, "places", PlistKind::kPlaces},
};

// The key the options' password is kept under.
const char kPasswordKey[] = "Crypt Key";

std::string Trimmed(const std::string& line)
{
    size_t a = 0, b = line.size();
    while (a < b && (line[a] == ' ' || line[a] == '\t'))
        a++;
    while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t'))
        b--;
    return line.substr(a, b - a);
}

bool Parses(const std::string& text)
{
    if (text.empty()) return false;
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    if (!file) return false;
    PlistTag root;
    const bool read = root.LoadFile(file) == 0 && root.NumChildren() > 0;
    std::fclose(file);
    root.DeleteChildren();
    return read;
}

// A file deciphered: its text and the key that read it (empty: plain).
struct Deciphered
{
    std::string text, key;
    ~Deciphered()
    {
        SecureZero(text.data(), text.size());
        SecureZero(key.data(), key.size());
    }
};

// Reads a file of `kind`: plain, or under the built-in key or a levels
// file's password (the options under their own key). kLevelTextRead,
// kLevelTextProtected or kLevelTextUnreadable, as ReadLevelText gives them.
int Decipher(const std::string& path, PlistKind kind, const std::string& optionsKey,
             const std::string& levelsFile, Deciphered* out)
{
    const std::string bytes = FileBytes(path);
    auto tryKey = [&](const std::string& key) {
        std::string text = bytes;
        if (!key.empty()) {
            if (text.size() < 32) return false;
            CryptData(text.data(), long(text.size()), PStr(key.c_str()));
        } else if (text.find("<dict>") == std::string::npos) {
            return false;
        }
        if (!Parses(text)) {
            SecureZero(text.data(), text.size());
            return false;
        }
        out->text = std::move(text);
        out->key = key;
        return true;
    };
    if (kind == PlistKind::kOptions) {
        if (tryKey(optionsKey)) return kLevelTextRead;
    } else {
        if (tryKey("")) return kLevelTextRead;
        if (!EmptyString(builtInCryptKEY) &&
            tryKey(std::string(reinterpret_cast<const char*>(builtInCryptKEY) + 1, builtInCryptKEY[0])))
            return kLevelTextRead;
        if (LooksEnciphered(bytes)) {
            std::vector<std::string> passwords = LevelPasswords(levelsFile);
            bool read = false;
            for (const std::string& password : passwords)
                if (!read && password.size() <= 31) read = tryKey(password);
            for (std::string& password : passwords)
                SecureZero(password.data(), password.size());
            if (read) return kLevelTextRead;
        }
    }
    return LooksEnciphered(bytes) ? kLevelTextProtected : kLevelTextUnreadable;
}

// A property list's text as lines, and the line ending it uses.
std::vector<std::string> Lines(const std::string& text, std::string* ending)
{
    *ending = text.find("\r\n") != std::string::npos ? "\r\n"
              : text.find('\r') != std::string::npos ? "\r"
                                                     : "\n";
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(*ending, start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + ending->size();
    }
    return lines;
}

// One key of a dictionary and the lines of its value.
struct Entry
{
    std::string key;
    std::vector<std::string> lines; // the key's line, then its value's
};

// The value that begins at `i` ends after the line returned: a dictionary
// or an array at its matching end, another value where its tag closes.
size_t ValueEnd(const std::vector<std::string>& lines, size_t i)
{
    const std::string first = Trimmed(lines[i]);
    if (first == "<dict>" || first == "<array>") {
        long depth = 0;
        for (size_t j = i; j < lines.size(); j++) {
            const std::string t = Trimmed(lines[j]);
            if (t == "<dict>" || t == "<array>") depth++;
            if (t == "</dict>" || t == "</array>") depth--;
            if (depth == 0) return j + 1;
        }
        return lines.size();
    }
    const size_t open = first.find('<'), close = first.find_first_of(" >/", open + 1);
    if (open != 0 || close == std::string::npos || first.back() != '>' ||
        first.find("</") != std::string::npos || first.find("/>") != std::string::npos)
        return i + 1;
    const std::string closing = "</" + first.substr(1, close - 1) + ">";
    for (size_t j = i; j < lines.size(); j++)
        if (lines[j].find(closing) != std::string::npos) return j + 1;
    return lines.size();
}

// The entries of the dictionary whose "<dict>" line is `lines[first]`, up
// to its "</dict>" line (`*last`).
std::vector<Entry> Entries(const std::vector<std::string>& lines, size_t first, size_t* last)
{
    std::vector<Entry> out;
    size_t i = first + 1;
    while (i < lines.size() && Trimmed(lines[i]) != "</dict>") {
        const std::string t = Trimmed(lines[i]);
        Entry e;
        if (t.rfind("<key>", 0) == 0 && t.size() >= 11 && t.compare(t.size() - 6, 6, "</key>") == 0) {
            e.key = t.substr(5, t.size() - 11);
            e.lines.push_back(lines[i]);
            const size_t end = i + 1 < lines.size() ? ValueEnd(lines, i + 1) : i + 1;
            e.lines.insert(e.lines.end(), lines.begin() + long(i) + 1, lines.begin() + long(end));
            i = end;
        } else {
            // A line that is no key: kept in its place under a name of its own.
            e.key = "\x01" + std::to_string(i);
            e.lines.push_back(lines[i]);
            i++;
        }
        out.push_back(std::move(e));
    }
    *last = i;
    return out;
}

// Whether a set's marks file's text holds marks the editor reads, every mark
// of a terrain its list names: false, with the first fault in `why`.
bool MarksRead(const std::string& text, std::string* why)
{
    TerrainSet marks;
    std::string fault;
    if (ReadTerrains(text, &marks, &fault) != 0) {
        *why = fault;
        return false;
    }
    // Every piece number a file can name is within so large a set: only the terrains are looked at.
    const std::vector<std::string> faults = marks.Faults(65536);
    if (faults.empty()) return true;
    *why = faults.front();
    return false;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// Whether an entry's value is a dictionary of more than one line.
bool IsDictionary(const Entry& e)
{
    return e.lines.size() > 2 && Trimmed(e.lines[1]) == "<dict>";
}

// Merges the dictionaries of three sides, `b` null without a base; the
// merged lines go to `out`, each place both sides changed their own way to
// `conflicts` as "<path>". The dictionaries of the path `whole` ("Places / ":
// a level's place) are each one value, never merged key by key.
void MergeEntries(const std::vector<Entry>* b, const std::vector<Entry>& o, const std::vector<Entry>& t,
                  const std::string& path, std::vector<std::string>* out, std::vector<std::string>* conflicts,
                  const std::string& whole)
{
    auto find = [](const std::vector<Entry>* side, const std::string& key) -> const Entry* {
        if (!side) return nullptr;
        for (const Entry& e : *side)
            if (e.key == key) return &e;
        return nullptr;
    };
    std::vector<std::string> keys;
    for (const Entry& e : o)
        keys.push_back(e.key);
    for (const Entry& e : t)
        if (!find(&o, e.key)) keys.push_back(e.key);
    for (const std::string& key : keys) {
        const Entry *be = find(b, key), *oe = find(&o, key), *te = find(&t, key);
        const std::string bt = be ? Joined(be->lines) : "", ot = oe ? Joined(oe->lines) : "",
                          tt = te ? Joined(te->lines) : "";
        const bool haveBase = b != nullptr;
        const Entry* chosen = oe;
        if (ot != tt && !(haveBase && tt == bt)) {
            if (haveBase && ot == bt) {
                chosen = te;
            } else if (oe && te && IsDictionary(*oe) && IsDictionary(*te) && (!be || IsDictionary(*be)) &&
                       (whole.empty() || path != whole)) {
                // Both changed a dictionary: its keys one by one.
                size_t last = 0;
                const std::vector<Entry> be2 = be ? Entries(be->lines, 1, &last) : std::vector<Entry>();
                const std::vector<Entry> oe2 = Entries(oe->lines, 1, &last);
                const size_t oursEnd = last;
                const std::vector<Entry> te2 = Entries(te->lines, 1, &last);
                out->push_back(oe->lines[0]);
                out->push_back(oe->lines[1]);
                MergeEntries(be ? &be2 : nullptr, oe2, te2, path + key + " / ", out, conflicts, whole);
                out->insert(out->end(), oe->lines.begin() + long(oursEnd), oe->lines.end());
                continue;
            } else {
                conflicts->push_back(path + (key[0] == '\x01' ? std::string("a line that is no key") : key));
            }
        }
        if (chosen) out->insert(out->end(), chosen->lines.begin(), chosen->lines.end());
    }
}

// The lines before, of and after the top dictionary.
struct Layout
{
    std::vector<std::string> before, after;
    std::vector<Entry> entries;
    std::string ending;
    bool ok = false;
};

Layout LayoutOf(const std::string& text)
{
    Layout l;
    const std::vector<std::string> lines = Lines(text, &l.ending);
    size_t first = 0;
    while (first < lines.size() && Trimmed(lines[first]) != "<dict>")
        first++;
    if (first == lines.size()) return l;
    size_t last = 0;
    l.before.assign(lines.begin(), lines.begin() + long(first) + 1);
    l.entries = Entries(lines, first, &last);
    if (last >= lines.size()) return l;
    l.after.assign(lines.begin() + long(last), lines.end());
    l.ok = true;
    return l;
}

// A file of its text, under `key` (empty: plain), through a temporary file renamed over the old.
bool WriteEnciphered(const std::string& path, std::string text, const std::string& key, std::string* error)
{
    if (!key.empty()) CryptData(text.data(), long(text.size()), PStr(key.c_str()));
    TextBuffer buffer;
    buffer.WriteData(text.data(), long(text.size()));
    FILE* file = OpenFile(path.c_str(), "wb");
    if (!file) {
        *error = FileErrorText(errno);
        return false;
    }
    const short written = buffer.SaveFile(file);
    if (CloseFile(&file) != 0 || written != 0) {
        *error = FileErrorText(errno ? errno : EIO);
        return false;
    }
    return true;
}

// A line for each key: "Piece Width: <integer>32</integer>", a dictionary's
// keys after its own ("Name Table / 3: ..."), a value of several lines
// joined; the options' password never, only whether there is one.
void EntriesText(const std::vector<Entry>& entries, const std::string& path, std::string* out)
{
    for (const Entry& e : entries) {
        if (e.key[0] == '\x01') {
            *out += path + Trimmed(e.lines[0]) + "\n";
            continue;
        }
        if (IsDictionary(e)) {
            size_t last = 0;
            EntriesText(Entries(e.lines, 1, &last), path + e.key + " / ", out);
            continue;
        }
        std::string value;
        for (size_t i = 1; i < e.lines.size(); i++)
            value += (i > 1 ? " " : "") + Trimmed(e.lines[i]);
        if (path.empty() && e.key == kPasswordKey)
            value = value == "<string></string>" || value == "<string/>" ? "(no password)"
                                                                         : "(a password is set)";
        *out += path + e.key + ": " + value + "\n";
    }
}

} // namespace

bool PlistKindOfPath(const std::string& path, PlistKind* kind)
{
    const fs::path p(path);
    for (const auto& k : kKinds) {
        const bool here = k.file ? p.filename() == k.file && p.parent_path().extension() == ".tnhlevels"
                                 : p.extension() == k.ending && p.parent_path().filename() == k.folder &&
                                       p.parent_path().parent_path().extension() == ".tnhlevels";
        if (here) {
            *kind = k.kind;
            return true;
        }
    }
    return false;
}

bool PlistKindOfWord(const std::string& word, PlistKind* kind)
{
    for (const auto& k : kKinds)
        if (word == k.word) {
            *kind = k.kind;
            return true;
        }
    return false;
}

std::string PlistFileText(const std::string& path, PlistKind kind, const std::string& optionsKey,
                          const std::string& levelsFile)
{
    Deciphered d;
    const int read = Decipher(path, kind, optionsKey, levelsFile, &d);
    if (read == kLevelTextProtected)
        return "protected by its levels file's password: nothing is shown without it\nenciphered: " +
               FileDigestText(path) + "\n";
    if (read != kLevelTextRead)
        return "damaged: it reads under no key\ndamaged: " + FileDigestText(path) + "\n";
    const Layout layout = LayoutOf(d.text);
    if (!layout.ok) return "damaged: no dictionary\ndamaged: " + FileDigestText(path) + "\n";
    std::string out;
    EntriesText(layout.entries, "", &out);
    return out;
}

int MergePlistFiles(const std::string& basePath, const std::string& oursPath, const std::string& theirsPath,
                    const std::string& path, PlistKind kind, const std::string& optionsKey)
{
    auto refuse = [&](const std::string& why) {
        std::fprintf(stderr, "%s: \"%s\" was not merged: %s Git's conflict stands, the file holding ours.\n",
                     kTool, path.c_str(), why.c_str());
        return 1;
    };
    // The levels file's folder: the options and the places lie in it, the sets and sky maps a folder below.
    const fs::path folder = kind == PlistKind::kOptions || kind == PlistKind::kPlaces
                                ? fs::path(path).parent_path()
                                : fs::path(path).parent_path().parent_path();
    const std::string levelsFile = folder.filename().string();
    std::error_code sizeError;
    const bool haveBase = fs::file_size(basePath, sizeError) != 0 || sizeError;
    Deciphered sides[3];
    const std::string* paths[] = {&basePath, &oursPath, &theirsPath};
    const char* names[] = {"the common version", "ours", "theirs"};
    Layout layouts[3];
    // No places file is no places: both sides' first places merge as
    // added to an empty one.
    const bool emptyBase = !haveBase && kind == PlistKind::kPlaces;
    if (emptyBase) {
        sides[0].text = WorldPlacesText(WorldPlaces());
        layouts[0] = LayoutOf(sides[0].text);
    }
    for (int i = haveBase ? 0 : 1; i < 3; i++) {
        const int read = Decipher(*paths[i], kind, optionsKey, levelsFile, &sides[i]);
        if (read == kLevelTextProtected)
            return refuse(std::string(names[i]) + " is protected by a password that was not given.");
        if (read != kLevelTextRead) return refuse(std::string(names[i]) + " cannot be read.");
        layouts[i] = LayoutOf(sides[i].text);
        if (!layouts[i].ok) return refuse(std::string(names[i]) + " is no dictionary.");
    }
    std::vector<std::string> merged = layouts[1].before, conflicts;
    // A level's place is one value: its X from one side and its Y from the
    // other would be a place neither designer chose.
    MergeEntries(haveBase || emptyBase ? &layouts[0].entries : nullptr, layouts[1].entries,
                 layouts[2].entries, "", &merged, &conflicts, kind == PlistKind::kPlaces ? "Places / " : "");
    merged.insert(merged.end(), layouts[1].after.begin(), layouts[1].after.end());
    std::string text;
    for (size_t i = 0; i < merged.size(); i++)
        text += merged[i] + (i + 1 < merged.size() || sides[1].text.ends_with(layouts[1].ending)
                                 ? layouts[1].ending
                                 : std::string());
    // Written under the key of the side whose password is new, when one side changed it.
    const std::string& key = haveBase && sides[1].key == sides[0].key && sides[2].key != sides[0].key
                                 ? sides[2].key
                                 : sides[1].key;
    const bool parses = Parses(text);
    std::string error;
    if (!parses) {
        SecureZero(text.data(), text.size());
        return refuse("the merged file does not read.");
    }
    // Marks merged key by key may be no marks (two terrains of one name, a
    // mark of a terrain one side took out): ours is kept where it was marks.
    std::string why, oursWhy;
    if (kind == PlistKind::kTerrains && !MarksRead(text, &why) && MarksRead(sides[1].text, &oursWhy)) {
        SecureZero(text.data(), text.size());
        return refuse("the merged marks would not read: " + why + ".");
    }
    // So may places another way (a file of one side that does not read whole).
    WorldPlaces places;
    if (kind == PlistKind::kPlaces && ReadWorldPlaces(text, &places, &why) != 0 &&
        ReadWorldPlaces(sides[1].text, &places, &oursWhy) == 0) {
        SecureZero(text.data(), text.size());
        return refuse("the merged places would not read: " + why + ".");
    }
    const bool written = WriteEnciphered(oursPath, text, key, &error);
    SecureZero(text.data(), text.size());
    if (!written) return refuse("the merged file could not be written: " + error + ".");
    if (conflicts.empty()) return 0;
    std::string where;
    for (size_t i = 0; i < conflicts.size(); i++)
        where += (i ? ", " : "") + ("\"" + conflicts[i] + "\"");
    std::fprintf(
        stderr,
        "%s: \"%s\" merged with %zu %s both sides changed each its own way (%s); the file holds ours "
        "there.\n",
        kTool, path.c_str(), conflicts.size(), conflicts.size() == 1 ? "field" : "fields", where.c_str());
    return 1;
}
