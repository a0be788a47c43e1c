// The clipboard's piece block as any program could offer it: read and
// checked, and a block that reads is written again and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "PieceFlavor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PieceFlavor flavor;
    if (!ReadPieceFlavor(data, size, &flavor)) return 0;
    std::vector<UInt8> bytes;
    if (!WritePieceFlavor(flavor, &bytes)) std::abort();
    PieceFlavor again;
    if (!ReadPieceFlavor(bytes.data(), bytes.size(), &again)) std::abort();
    if (again.globals != flavor.globals || again.links != flavor.links || again.picture != flavor.picture ||
        again.alpha != flavor.alpha)
        std::abort();
    return 0;
}
