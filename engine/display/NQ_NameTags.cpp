/*
 * Draws a short text on a translucent band straight into a 32-bit pixel array. DrawNameTag asks
 * TagFor for the text's coverage; TagFor keeps the results by face, text and available width, and
 * calls MakeTag when there is none yet. MakeTag shortens the text until it fits, draws it into a
 * buffer of its own and keeps just the alpha bytes. DrawNameTag then blends the band and the text
 * colour over each pixel with Mix. A tag of width 0 means that nothing fits, and it is kept like
 * the others.
 */
#include "NQ_NameTags.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "NQ_ImageBuffer.h"

namespace {

// A name as drawn for a width: the text's coverage over its band.
struct Tag
{
    SInt32 width = 0;            // the band's, 0: left out
    std::vector<UInt8> coverage; // width x kNameTagHeight
};

const char kEllipsis[] = "\xE2\x80\xA6";

// The text shortened by a character: the last one (its UTF-8 bytes) gone,
// and the spaces it leaves at the end.
void DropLastCharacter(std::string* text)
{
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so they go before its lead byte: for
    // C3 A9, A9 goes here and C3 below.
    while (!text->empty() && (static_cast<UInt8>(text->back()) & 0xC0) == 0x80)
        text->pop_back();
    if (!text->empty()) text->pop_back();
    while (!text->empty() && text->back() == ' ')
        text->pop_back();
}

Tag MakeTag(const std::string& text, FT_Face face, SInt32 room)
{
    Tag tag;
    std::string shown = text;
    bool shortened = false;
    auto bandWidth = [&] {
        const std::string line = shortened ? shown + kEllipsis : shown;
        return DrawTextWidth(line.c_str(), face, kNameTagTextSize) + 2 * kNameTagMargin;
    };
    SInt32 w = bandWidth();
    while (w > room && !shown.empty()) {
        DropLastCharacter(&shown);
        shortened = true;
        // With no letter left there is nothing to measure; the loop ends on the empty text and the
        // test below leaves the tag out.
        w = shown.empty() ? room + 1 : bandWidth();
    }
    if (shown.empty() || w <= 2 * kNameTagMargin) return tag;
    const std::string line = shortened ? shown + kEllipsis : shown;
    ImageBuffer buffer(SInt16(w), SInt16(kNameTagHeight), 32, true);
    if (!buffer.pixels) return tag;
    // The baseline where the band holds a capital and a descender alike.
    DrawText(&buffer, line.c_str(), face, kNameTagTextSize, float(kNameTagMargin), 11, 0);
    tag.width = w;
    tag.coverage.resize(size_t(w) * size_t(kNameTagHeight));
    // The fourth byte of each pixel is its alpha, which serves as the text's coverage.
    for (size_t i = 0; i < tag.coverage.size(); ++i)
        tag.coverage[i] = buffer.pixels[i * 4 + 3];
    return tag;
}

// The tags made so far: the map redraws them at every scroll.
const Tag& TagFor(const std::string& text, FT_Face face, SInt32 room)
{
    static std::map<std::tuple<FT_Face, std::string, SInt32>, Tag> made;
    // Clearing ends the life of references handed out earlier, so a caller must be done with its
    // tag before asking for another.
    if (made.size() > 4096) made.clear();
    const auto key = std::make_tuple(face, text, room);
    auto found = made.find(key);
    if (found == made.end()) found = made.emplace(key, MakeTag(text, face, room)).first;
    return found->second;
}

UInt32 Mix(UInt32 under, UInt32 over, UInt32 part, UInt32 whole)
{
    // Each channel is blended on its own with the fraction cut off: 100 under 20 at 3 parts of 4
    // gives (100 + 60) / 4 = 40. The top byte is always FF.
    UInt32 out = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const UInt32 a = (under >> shift) & 0xFF, b = (over >> shift) & 0xFF;
        out |= ((a * (whole - part) + b * part) / whole) << shift;
    }
    return out;
}

} // namespace

FT_Face NameTagFace()
{
    static FT_Face face = LoadBundledFont("DejaVuSans");
    return face;
}

bool DrawNameTag(UInt32* pixels, SInt32 width, SInt32 height, SInt32 left, SInt32 top, SInt32 right,
                 SInt32 bottom, const std::string& text, FT_Face face)
{
    if (!pixels || !face || text.empty() || bottom - top < kNameTagHeight || right <= left) return false;
    const Tag& tag = TagFor(text, face, right - left);
    if (tag.width == 0) return false;
    // Right and bottom need no clipping here: MakeTag keeps the width within right - left, and the
    // height was tested above.
    const SInt32 x0 = std::max<SInt32>(left, 0), x1 = std::min<SInt32>(left + tag.width, width);
    const SInt32 y0 = std::max<SInt32>(top, 0), y1 = std::min<SInt32>(top + kNameTagHeight, height);
    for (SInt32 y = y0; y < y1; ++y) {
        UInt32* row = pixels + size_t(y) * size_t(width);
        const UInt8* cover = tag.coverage.data() + size_t(y - top) * size_t(tag.width);
        for (SInt32 x = x0; x < x1; ++x) {
            const UInt32 band = Mix(row[x], kNameTagBandColour, 3, 4);
            row[x] = Mix(band, kNameTagTextColour, cover[x - left], 255);
        }
    }
    return true;
}
