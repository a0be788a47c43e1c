// Git's text form and three-way merge of levels on arbitrary files: the
// input is the base, ours and theirs, split at "\n--8<--\n"; each that reads
// is shown as text, and when all three read they are merged, the result
// written as the editor saves a level and read back.
#include "FuzzScratch.h"
#include "LevelMerge.h"
#include "LevelText.h"

#include "NQ_Levels.h"
#include "NQ_TextUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string_view cut = "\n--8<--\n";
    Level levels[3];
    bool read = true;
    size_t from = 0;
    for (int i = 0; i < 3; i++) {
        size_t to = i < 2 ? input.find(cut, from) : input.size();
        if (to == std::string_view::npos) to = input.size();
        const std::string path = FuzzScratchFolder("merge") + "/" + std::to_string(i) + ".plist";
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return 0;
        if (to > from) std::fwrite(input.data() + from, 1, to - from, out);
        std::fclose(out);
        from = std::min(input.size(), to + cut.size());
        LevelCipher cipher;
        std::string error;
        if (ReadLevelText(path, "", &levels[i], &cipher, &error) == kLevelTextRead)
            LevelText(levels[i]);
        else
            read = false;
    }
    if (read) {
        const std::vector<LevelConflict> conflicts = MergeLevels(&levels[0], levels[1], levels[2]);
        ConflictListText("Fuzzed.plist", conflicts);
        TextBuffer buffer;
        levels[1].SaveToBuffer(&buffer);
        FILE* back = fmemopen(buffer.Start(), size_t(buffer.DataSize()), "rb");
        if (back) {
            Level again;
            if (LoadLevelUnder(back, levels[1].cryptKey, &again) == 0) LevelText(again);
            std::fclose(back);
            again.Dispose();
        }
    }
    for (Level& level : levels)
        level.Dispose();
    return 0;
}
