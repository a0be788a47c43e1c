#include "editor/skymaps/SkyMapsKit.h"

#include <cstdio>
#include <deque>

#include <QSize>
#include <QWidget>

#include "Clipboard.h"
#include "NQP_Testing.h"
#include "LevelFiles.h"

namespace editortest {
namespace {

// ---- scripted steps inside the editor window ----

// Pictures for the import steps, taken in order: width, height.
std::deque<std::pair<int, int>> importSIZES;
std::vector<SInt16> importRESULTS;
std::vector<int> ringsSEEN;
// What the window showed when a look step ran.
struct Look
{
    int time = -1;
    int alphaSelected = -1;
    bool wellSelected = false;
    bool jpegOn = false, jpegEnabled = false, sliderEnabled = false;
    bool picture = false, alpha = false;
    std::string sizeText;
    RGBColor colour{};
    Rect image{};
    UInt32 topLeft = 0;
};
std::vector<Look> LOOKS;
// Where the keyboard was when a place step ran.
std::vector<std::string> PLACES;

PicHandle TestPicture(int w, int h, UInt32 colour)
{
    PixMapHandle pm = nullptr;
    const Rect r{0, 0, SInt16(h), SInt16(w)};
    CreatePixMap2(32, &pm, r, 0, 0, 0);
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<UInt32*>(base + y * GetPixRowBytes(pm))[x] = colour + UInt32((x * 3 + y) & 0x3F);
    PicHandle p = MakePicture(pm, &r);
    DestroyPixMap(&pm);
    return p;
}

void ImportStep(NQPWindow*)
{
    ASSERT_FALSE(importSIZES.empty());
    const auto [w, h] = importSIZES.front();
    importSIZES.pop_front();
    const SkyMapGlobals& g = skyMapGlobals;
    PicHandle p = TestPicture(w, h, g.alphaSelected ? 0x101010 : 0x2080C0);
    importRESULTS.push_back(ImportSkyMapImage(p, g.window, g.alphaSelected ? g.alphaWell : g.pictWell));
}

void LookStep(NQPWindow*)
{
    const SkyMapGlobals& g = skyMapGlobals;
    Look l;
    l.time = g.timeIndex;
    l.alphaSelected = g.alphaSelected;
    l.wellSelected = g.wellSelected;
    l.jpegOn = GetControlValue(g.jpegBox) != 0;
    l.jpegEnabled = GetControlHilite(g.jpegBox) == 0;
    l.sliderEnabled = GetControlHilite(g.slider) == 0;
    l.picture = editSkyMap->pict[g.timeIndex] != nullptr;
    l.alpha = editSkyMap->alphaPict[g.timeIndex] != nullptr;
    Str255 text;
    GetControlText(g.newSizeText, text);
    l.sizeText = Text(text);
    l.colour = editSkyMap->skyColor[g.timeIndex];
    if (PicHandle p = g.alphaSelected ? editSkyMap->alphaPict[g.timeIndex] : editSkyMap->pict[g.timeIndex]) {
        l.image = QDGetPictureBounds(p);
        l.topLeft = (*p)->pixels[0];
    }
    LOOKS.push_back(l);
}

// What the clipboard offered as a picture when a step ran, beside the
// selected well's picture then (xRGB, the unused byte left out).
struct Copied
{
    std::vector<UInt32> clipboard, selected;
    int width = 0, height = 0;
};
std::vector<Copied> COPIED;

std::vector<UInt32> RGBOf(PicHandle p)
{
    std::vector<UInt32> rgb;
    if (p && *p)
        for (SInt32 i = 0; i < (*p)->width * (*p)->height; ++i)
            rgb.push_back((*p)->pixels[i] & 0xFFFFFF);
    return rgb;
}

void ReadClipboardStep(NQPWindow*)
{
    const SkyMapGlobals& g = skyMapGlobals;
    Copied c;
    PicHandle pasted = PastePicture();
    c.clipboard = RGBOf(pasted);
    if (pasted) {
        c.width = (*pasted)->width;
        c.height = (*pasted)->height;
        KillPicture(pasted);
    }
    if (g.wellSelected)
        c.selected =
            RGBOf(g.alphaSelected ? editSkyMap->alphaPict[g.timeIndex] : editSkyMap->pict[g.timeIndex]);
    COPIED.push_back(c);
}

void Import(const char (&well)[5], int w, int h)
{
    Press(well);
    importSIZES.emplace_back(w, h);
    Call(ImportStep);
}
void LookNow()
{
    Call(LookStep);
}
void Key(int key, uint16_t modifiers = 0)
{
    NQPResponse r;
    r.kind = kNQPRespondKey;
    r.key = key;
    r.modifiers = modifiers;
    NQP_ResponderQueue(r);
}
void Time(int item)
{
    NQPResponse r;
    r.kind = kNQPRespondPopup;
    r.command = FourCC("time");
    r.item = item;
    NQP_ResponderQueue(r);
}
void Fade()
{
    Queue(kNQPRespondToggle, "", FourCC("fade"));
}
// The four pictures (and, when asked, alphas) of a fading map.
void FadingImages(int w, int h, bool alphas)
{
    Fade();
    for (int t = 1; t <= 4; ++t) {
        Time(t);
        Import("picw", w, h);
        if (alphas) Import("alpw", w, h);
    }
}

class SkyMapEditor : public SkyMaps
{
  protected:
    void SetUp() override
    {
        SkyMaps::SetUp();
        importSIZES.clear();
        importRESULTS.clear();
        LOOKS.clear();
        COPIED.clear();
        PLACES.clear();
    }
};

} // namespace

// The checks at OK, in order: each case shows its alert with the offending
// time of day and well selected.
TEST_F(SkyMapEditor, TheChecksAtOKComeInOrder)
{
    struct Case
    {
        const char* what;
        void (*script)();
        const char* alert;
        int time, alpha;
        const char* detail; // the size to match, for the size checks
    } cases[] = {
        {"nothing", [] {}, "The main sky image is missing.", 0, 0, nullptr},
        {"no night picture",
         [] {
             Fade();
             for (int t : {1, 2, 4}) {
                 Time(t);
                 Import("picw", 200, 200);
             }
         },
         "One of the sky images is missing.", 2, 0, nullptr},
        {"a sunset alpha but no day alpha",
         [] {
             FadingImages(200, 200, false);
             Time(2);
             Import("alpw", 200, 200);
         },
         "One of the alpha images is missing.", 0, 1, nullptr},
        {"a day alpha of another size",
         [] {
             Import("picw", 200, 200);
             Import("alpw", 300, 200);
         },
         "The dimensions of the alpha image must match the dimensions of the sky image.", 0, 1,
         "(200 x 200)"},
        {"a sunrise picture of another size",
         [] {
             FadingImages(200, 200, false);
             Time(4);
             Import("picw", 220, 200);
         },
         "The dimensions of the each sky image must match the dimensions of the main sky image.", 3, 0,
         "(200 x 200)"},
        {"a night alpha of another size",
         [] {
             FadingImages(200, 200, true);
             Time(3);
             Import("alpw", 200, 210);
         },
         "The dimensions of the each alpha image must match the dimensions of the main alpha image.", 2, 1,
         "(200 x 200)"},
    };
    for (const Case& c : cases) {
        NQP_ResponderClear();
        LOOKS.clear();
        c.script();
        Press("ok  ");
        Press("ok  "); // the alert
        LookNow();
        Press("not!");
        EditSkyMapDialog(1);
        EXPECT_EQ(DialogsSaying(c.alert), 1) << c.what;
        if (c.detail) {
            EXPECT_EQ(DialogsSaying(c.detail), 1) << c.what;
        } else {
            EXPECT_EQ(DialogsSaying(" x "), 0) << c.what << ": no size shown";
        }
        ASSERT_EQ(LOOKS.size(), 1u) << c.what;
        EXPECT_EQ(LOOKS[0].time, c.time) << c.what;
        EXPECT_EQ(LOOKS[0].alphaSelected, c.alpha) << c.what;
        EXPECT_TRUE(LOOKS[0].wellSelected) << c.what;
        EXPECT_EQ(DialogsSaying("Save new sky map as:"), 0) << "not saved: " << c.what;
    }
}

// Command-C puts the selected well's picture on the clipboard, as pictures
// go there for other programs; with no well selected it copies nothing and
// says so (it once said "copy to clipboard" and copied nothing).
TEST_F(SkyMapEditor, CommandCCopiesTheSelectedPictureOrSaysNothingWasCopied)
{
    PicHandle before = TestPicture(8, 8, 0x00F000);
    CopyPicture(before);
    KillPicture(before);
    Import("picw", 240, 200);
    Key('c', kNQPCmdKey);
    Call(ReadClipboardStep); // 0: the picture
    Key(9);
    Key('c', kNQPCmdKey);
    Press("ok  ");
    Call(ReadClipboardStep); // 1: still the picture
    Press("not!");
    EditSkyMapDialog(1);
    ASSERT_EQ(COPIED.size(), 2u);
    EXPECT_EQ(COPIED[0].width, 240);
    EXPECT_EQ(COPIED[0].height, 200);
    EXPECT_FALSE(COPIED[0].selected.empty());
    EXPECT_TRUE(COPIED[0].clipboard == COPIED[0].selected) << "the clipboard holds another picture";
    EXPECT_TRUE(COPIED[1].clipboard == COPIED[0].clipboard) << "a copy of nothing changed the clipboard";
    EXPECT_EQ(DialogsSaying("Nothing was copied: select a picture or an alpha picture first."), 1);
}

// Backspace, "p", "j", Tab and Command-C.
TEST_F(SkyMapEditor, TheKeys)
{
    Import("picw", 240, 200);
    LookNow(); // 0: the picture well, with its picture
    Key('j');
    LookNow(); // 1: compressed
    Key('p');
    LookNow(); // 2: the alpha well
    Key('p');
    Key(8);
    LookNow(); // 3: the picture removed
    Key(9);
    LookNow(); // 4: no well
    Key('c', kNQPCmdKey);
    Press("ok  "); // nothing was copied: no well is selected
    LookNow();     // 5
    Call([](NQPWindow*) {
        // The selected well alone draws its focus ring.
        auto paint = [](ControlRef c) { NQP_ControlWidget(PlatformControl(c))->repaint(); };
        NQP_ClearFocusRingCount();
        paint(skyMapGlobals.pictWell);
        ringsSEEN.push_back(NQP_FocusRingCount());
        SelectColorWell(skyMapGlobals.window);
        paint(skyMapGlobals.colorWell);
        NQP_ClearFocusRingCount();
        paint(skyMapGlobals.pictWell);
        ringsSEEN.push_back(NQP_FocusRingCount());
        paint(skyMapGlobals.colorWell);
        ringsSEEN.push_back(NQP_FocusRingCount() > 0);
    });
    Press("not!");
    ringsSEEN.clear();
    EditSkyMapDialog(1);
    EXPECT_EQ(ringsSEEN, (std::vector<int>{0, 0, 1})) << "no well, then the colour well alone";
    ASSERT_EQ(LOOKS.size(), 6u);
    EXPECT_TRUE(LOOKS[0].picture);
    EXPECT_EQ(LOOKS[0].alphaSelected, 0);
    EXPECT_FALSE(LOOKS[0].jpegOn);
    EXPECT_TRUE(LOOKS[0].jpegEnabled);
    EXPECT_FALSE(LOOKS[0].sliderEnabled);
    EXPECT_NE(LOOKS[0].sizeText, "n/a");
    EXPECT_TRUE(LOOKS[1].jpegOn);
    EXPECT_TRUE(LOOKS[1].sliderEnabled);
    EXPECT_EQ(LOOKS[2].alphaSelected, 1);
    EXPECT_FALSE(LOOKS[2].alpha);
    EXPECT_EQ(LOOKS[2].sizeText, "n/a") << "an empty well";
    EXPECT_FALSE(LOOKS[3].picture);
    EXPECT_EQ(LOOKS[3].alphaSelected, 0);
    EXPECT_FALSE(LOOKS[3].jpegOn);
    EXPECT_TRUE(LOOKS[3].jpegEnabled);
    EXPECT_FALSE(LOOKS[3].sliderEnabled);
    EXPECT_FALSE(LOOKS[4].wellSelected);
    EXPECT_FALSE(LOOKS[4].jpegEnabled);
    EXPECT_EQ(LOOKS[4].sizeText, "n/a");
    EXPECT_EQ(DialogsSaying("Nothing was copied"), 1);
    EXPECT_FALSE(LOOKS[5].wellSelected) << "Command-C changes nothing";
}

// Where the keyboard is: the focused control's command, else the chosen
// well's (as "well picw"); with the JPEG box and slider, the well they act on.
std::string CommandText(ControlRef c)
{
    const UInt32 id = c ? GetControlCommandID(c) : 0;
    return id ? std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)} : std::string("none");
}
void PlaceStep(NQPWindow*)
{
    const SkyMapGlobals& g = skyMapGlobals;
    NQPControl* focus = NQP_KeyboardFocus(PlatformWindow(g.window));
    std::string place = focus ? CommandText(EngineControl(focus)) : "well " + CommandText(g.selectedWell);
    if (focus && (EngineControl(focus) == g.jpegBox || EngineControl(focus) == g.slider))
        place += g.wellSelected ? (g.alphaSelected ? " alpw" : " picw") : " no well";
    PLACES.push_back(place);
}
void TabAndPlace(uint16_t modifiers = 0)
{
    Key(9, modifiers);
    Call(PlaceStep);
}

// Tab goes round every control, the wells too, each well followed by the
// JPEG box and slider that act on its picture; Shift+Tab goes back. The box
// reached by Tab is checked by Space and the slider then moved by the arrows.
TEST_F(SkyMapEditor, TabReachesEveryControlAndTheJpegBoxActsOnTheWellBeforeIt)
{
    Import("picw", 240, 200);
    Key(9); // from a well chosen by a click: it goes, as Tab always let it go
    Call(PlaceStep);
    for (int i = 0; i < 13; ++i)
        TabAndPlace();
    for (int i = 0; i < 11; ++i) // back from Day/Night Fading, round to the picture's box
        TabAndPlace(kNQPShiftKey);
    LookNow(); // 0: at the picture's JPEG box
    Key(' ');
    LookNow(); // 1: checked by Space
    TabAndPlace();
    Key(28);   // the slider down a step by the left arrow
    LookNow(); // 2
    Press("not!");
    EditSkyMapDialog(1);

    const std::vector<std::string> forward = {"fade", "well picw", "jpeg picw", "well alpw", "jpeg alpw",
                                              "impt", "well colr", "scrH",      "scrV",      "drfH",
                                              "drfV", "not!",      "ok  ",      "fade"};
    const std::vector<std::string> back = {"ok  ",      "not!", "drfV",      "drfH",      "scrV",     "scrH",
                                           "well colr", "impt", "jpeg alpw", "well alpw", "jpeg picw"};
    ASSERT_EQ(PLACES.size(), forward.size() + back.size() + 1);
    EXPECT_EQ(std::vector<std::string>(PLACES.begin(), PLACES.begin() + long(forward.size())), forward)
        << "the slider is left out while the box is off, Time while the sky does not fade";
    EXPECT_EQ(std::vector<std::string>(PLACES.begin() + long(forward.size()),
                                       PLACES.begin() + long(forward.size() + back.size())),
              back);
    ASSERT_EQ(LOOKS.size(), 3u);
    EXPECT_EQ(LOOKS[0].alphaSelected, 0);
    EXPECT_TRUE(LOOKS[0].wellSelected);
    EXPECT_TRUE(LOOKS[0].jpegEnabled) << "the box reached by Tab acts on the picture";
    EXPECT_FALSE(LOOKS[0].jpegOn);
    EXPECT_TRUE(LOOKS[1].jpegOn) << "Space checks the box that has the keyboard";
    EXPECT_TRUE(LOOKS[1].sliderEnabled);
    EXPECT_EQ(PLACES.back(), "slid picw");
    EXPECT_NE(LOOKS[2].sizeText, LOOKS[1].sizeText) << "the arrow moved the slider and the quality with it";
}

// Space on the chosen colour well, `typed` in the dialog it opens, and the
// dialog's button `button` pressed.
void TypeColor(const char* typed, const char (&button)[5] = "ok  ")
{
    Key(' ');
    Queue(kNQPRespondSetText, typed, FourCC("inpu"));
    Press(button);
}

// The sky colour typed on the colour well reached by Tab: Space asks for it,
// "#RRGGBB" or "R, G, B"; what is not a colour is said and comes back as
// typed, to be mended; Cancel keeps the colour. The colour typed is saved.
TEST_F(SkyMapEditor, TheSkyColorIsTypedOnTheColorWell)
{
    Import("picw", 240, 200);
    for (int i = 0; i < 7; ++i) // Day/Night Fading, the wells and boxes, Import, the colour well
        Key(9);
    Call(PlaceStep);
    TypeColor("12, 200,34");
    LookNow(); // 0
    TypeColor("#12GG00");
    Press("ok  "); // the alert
    Call([](NQPWindow* d) {
        Str255 text;
        GetControlText(GetControlByCommand(EngineWindow(d), FourCC("inpu")), text);
        PLACES.push_back(Text(text));
    });
    Queue(kNQPRespondSetText, "#6090e0", FourCC("inpu")); // the dialog back: mended
    Press("ok  ");
    LookNow(); // 1
    TypeColor("1, 2, 3", "not!");
    LookNow(); // 2: Cancel kept it
    Press("ok  ");
    AnswerName("Typed Sky");
    EditSkyMapDialog(1);

    ASSERT_EQ(PLACES.size(), 2u);
    EXPECT_EQ(PLACES[0], "well colr");
    EXPECT_EQ(PLACES[1], "#12GG00") << "the dialog came back with what was typed";
    EXPECT_EQ(DialogsSaying("That is not a color."), 1);
    EXPECT_EQ(DialogsSaying("The sky's color at Day, as #RRGGBB"), 4)
        << "the time named as its pop-up names it";
    ASSERT_EQ(LOOKS.size(), 3u);
    auto rgb = [](const RGBColor& c) { return std::vector<int>{c.red, c.green, c.blue}; };
    EXPECT_EQ(rgb(LOOKS[0].colour), (std::vector<int>{12 * 257, 200 * 257, 34 * 257}));
    const std::vector<int> typed{0x60 * 257, 0x90 * 257, 0xE0 * 257};
    EXPECT_EQ(rgb(LOOKS[1].colour), typed);
    EXPECT_EQ(rgb(LOOKS[2].colour), typed);

    SkyMap sky;
    for (int t = 0; t < 4; ++t)
        CreatePixMap2(16, &sky.pmap[t], Rect{0, 0, 480, 640}, 1, 0, 1);
    ASSERT_EQ(sky.LoadCustom("Typed Sky", SkyFolder(), filePREFS.cryptKey, nullptr), 0);
    EXPECT_EQ(rgb(sky.skyColor[0]), typed) << "saved";
    for (int t = 0; t < 4; ++t)
        DestroyPixMap(&sky.pmap[t]);
}

// What a designer may type for a colour, and what it is read as.
TEST(SkyColorText, IsReadAsTypedOrRefused)
{
    struct Case
    {
        const char* typed;
        bool read;
        int r, g, b;
    } cases[] = {
        {"#6090E0", true, 0x60, 0x90, 0xE0},  {" #6090e0 ", true, 0x60, 0x90, 0xE0},
        {"96, 144, 224", true, 96, 144, 224}, {"96 144 224", true, 96, 144, 224},
        {"0,0,255", true, 0, 0, 255},         {"#6090E", false, 0, 0, 0},
        {"#6090E0F", false, 0, 0, 0},         {"6090E0", false, 0, 0, 0},
        {"96, 144", false, 0, 0, 0},          {"96, 144, 224, 1", false, 0, 0, 0},
        {"256, 0, 0", false, 0, 0, 0},        {"96,,144,224", false, 0, 0, 0},
        {"-1, 0, 0", false, 0, 0, 0},         {"", false, 0, 0, 0},
        {"0096, 1, 1", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        RGBColor colour{1, 2, 3};
        EXPECT_EQ(ReadSkyColor(c.typed, &colour), c.read) << c.typed;
        if (c.read) {
            EXPECT_EQ(colour.red, c.r * 257) << c.typed;
            EXPECT_EQ(colour.green, c.g * 257) << c.typed;
            EXPECT_EQ(colour.blue, c.b * 257) << c.typed;
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.r, c.g, c.b);
            EXPECT_EQ(SkyColorText(colour), hex) << "written back";
        } else {
            EXPECT_EQ(colour.red, 1) << "kept: " << c.typed;
        }
    }
}

// The slider at its low end, moved as the window's own keys move its
// controls (a hit after the value), then a look, OK and a name.
void LowQualityAndSave(NQPWindow*)
{
    ControlRef slider = skyMapGlobals.slider;
    ASSERT_LE(GetControlMinimum(slider), 127);
    PostControlClickEvent(slider, char(GetControlMinimum(slider)));
    LookNow();
    Press("ok  ");
    AnswerName("Grainy");
}

// JPEG compression at the quality the slider chose: the image shrinks, and
// the map keeps the flag and that quality.
TEST_F(SkyMapEditor, TheSlidersQualityIsTheOneSaved)
{
    Import("picw", 640, 480);
    Key('j');
    LookNow(); // 0: compressed at the highest quality
    Call(LowQualityAndSave);
    EditSkyMapDialog(1);
    ASSERT_EQ(LOOKS.size(), 2u);
    EXPECT_TRUE(LOOKS[0].jpegOn);
    EXPECT_TRUE(LOOKS[1].jpegOn);
    const int high = std::stoi(LOOKS[0].sizeText), low = std::stoi(LOOKS[1].sizeText);
    EXPECT_LT(low, high) << LOOKS[1].sizeText << " at the lowest quality, " << LOOKS[0].sizeText
                         << " at the highest";

    SkyMap sky;
    for (int t = 0; t < 4; ++t)
        CreatePixMap2(16, &sky.pmap[t], Rect{0, 0, 480, 640}, 1, 0, 1);
    ASSERT_EQ(sky.LoadCustom("Grainy", SkyFolder(), filePREFS.cryptKey, nullptr), 0);
    EXPECT_EQ(sky.compression[0][0], 1);
    EXPECT_EQ(sky.quality[0][0], 640) << "the slider's low end";
    EXPECT_EQ(sky.compression[0][1], 0);
    for (int t = 0; t < 4; ++t)
        DestroyPixMap(&sky.pmap[t]);
}

// A fading map with alphas saved, then read back; removing its day alpha
// removes the file at the next save.
TEST_F(SkyMapEditor, SaveAndLoadAFadingMap)
{
    FadingImages(240, 200, true);
    Queue(kNQPRespondSetText, "1.5", FourCC("scrH"));
    Queue(kNQPRespondSetText, "-2.25", FourCC("drfV"));
    Press("ok  ");
    AnswerName("Round Trip");
    EditSkyMapDialog(1);
    for (const std::string& file :
         std::vector<std::string>{"Round Trip.plist", "Round Trip.png", "Round Trip (alpha).png",
                                  "Round Trip (night).png", "Round Trip (sunrise) (alpha).png"})
        EXPECT_TRUE(SkyFileExists(file)) << file;

    SkyMap sky;
    for (int t = 0; t < 4; ++t)
        CreatePixMap2(16, &sky.pmap[t], Rect{0, 0, 480, 640}, 1, 0, 1);
    ASSERT_EQ(sky.LoadCustom("Round Trip", SkyFolder(), filePREFS.cryptKey, nullptr), 0);
    EXPECT_EQ(sky.cryptKey[0], 0) << "written plain";
    EXPECT_EQ(sky.transitions, 1);
    EXPECT_DOUBLE_EQ(sky.scrollH, 1.5);
    EXPECT_DOUBLE_EQ(sky.driftV, -2.25);
    EXPECT_EQ(sky.pictRect.right, 240);
    EXPECT_EQ(sky.pictRect.bottom, 200);
    EXPECT_EQ(sky.hasAlpha[0], 1);
    for (int t = 0; t < 4; ++t)
        DestroyPixMap(&sky.pmap[t]);

    // Deleted, then a new fading map without alphas under its name: the old
    // time-of-day alphas are not read back.
    NQP_ResponderClear();
    ChooseSkyMap("Round Trip");
    Press("ok  ");
    DeleteSkyMapDialog();
    ASSERT_TRUE(SkyFileExists("Round Trip (night) (alpha).png"));
    FadingImages(240, 200, false);
    Press("ok  ");
    AnswerName("Round Trip");
    EditSkyMapDialog(1);
    for (const char* time : {" (sunset)", " (night)", " (sunrise)"}) {
        EXPECT_TRUE(SkyFileExists(std::string("Round Trip") + time + ".png")) << time;
        EXPECT_FALSE(SkyFileExists(std::string("Round Trip") + time + " (alpha).png")) << time;
    }
}

// A day alpha removed with Backspace has no file after the save.
TEST_F(SkyMapEditor, ARemovedAlphaLosesItsFile)
{
    Import("picw", 240, 200);
    Import("alpw", 240, 200);
    Press("ok  ");
    AnswerName("Lake");
    EditSkyMapDialog(1);
    ASSERT_TRUE(SkyFileExists("Lake (alpha).png"));

    NQP_ResponderClear();
    ChooseSkyMap("Lake");
    Press("alpw");
    Key(8);
    Press("ok  ");
    EditSkyMapDialog(0);
    EXPECT_FALSE(SkyFileExists("Lake (alpha).png"));
    EXPECT_TRUE(SkyFileExists("Lake.png"));
}

// A save that drops a day alpha leaves it when it is another map's picture.
TEST_F(SkyMapEditor, ASaveLeavesAnotherMapsFile)
{
    Import("picw", 240, 200);
    Press("ok  ");
    AnswerName("Forest");
    EditSkyMapDialog(1);
    WriteSkyMap("Forest (alpha)", 1, false, "", {".png"});
    NQP_ResponderClear();
    ChooseSkyMap("Forest");
    Press("ok  ");
    EditSkyMapDialog(0);
    EXPECT_TRUE(SkyFileExists("Forest (alpha).png"));
    EXPECT_TRUE(SkyFileExists("Forest.plist"));
}

// Return and Enter press OK: the new map is named and saved.
TEST_F(SkyMapEditor, ReturnAndEnterPressOK)
{
    for (const auto& [key, name] : {std::pair{13, "By Return"}, std::pair{3, "By Enter"}}) {
        NQP_ResponderClear();
        Import("picw", 240, 200);
        Key(key);
        AnswerName(name);
        EditSkyMapDialog(1);
        EXPECT_EQ(NQP_ResponderPending(), 0) << name;
        EXPECT_TRUE(SkyFileExists(std::string(name) + ".plist")) << name;
    }
}

// "Save new sky map as:" refuses unusable and used names, then takes a free one.
TEST_F(SkyMapEditor, TheNewNameIsChecked)
{
    Import("picw", 240, 200);
    Press("ok  ");
    AnswerName("a/b");
    Press("ok  ");
    AnswerName("Garden Sky");
    Press("ok  ");
    AnswerName("Valley");
    Press("ok  ");
    AnswerName("Forest (alpha)");
    Press("ok  ");
    AnswerName("Fresh Sky");
    EditSkyMapDialog(1);
    EXPECT_EQ(DialogsSaying("The name \"a/b\" cannot be used."), 1);
    EXPECT_EQ(DialogsSaying("There is already a sky map named \"Garden Sky.\""), 1);
    EXPECT_EQ(DialogsSaying("There is already a sky map named \"Valley.\""), 1);
    EXPECT_EQ(DialogsSaying("The name \"Forest (alpha)\" cannot be used."), 1);
    EXPECT_TRUE(SkyFileExists("Fresh Sky.plist"));
    EXPECT_FALSE(fs::exists(SkyFolder() + "/a"));
}

// An image stored compressed opens locked; a new picture unlocks it.
TEST_F(SkyMapEditor, ACompressedImageOpensLocked)
{
    Import("picw", 240, 200);
    Key('j');
    Press("ok  ");
    AnswerName("Packed");
    EditSkyMapDialog(1);

    NQP_ResponderClear();
    LOOKS.clear();
    PicHandle p = TestPicture(240, 200, 0x305070);
    CopyPicture(p);
    KillPicture(p);
    ChooseSkyMap("Packed");
    LookNow();
    Key('v', kNQPCmdKey);
    LookNow();
    Press("not!");
    EditSkyMapDialog(0);
    ASSERT_EQ(LOOKS.size(), 2u);
    EXPECT_TRUE(LOOKS[0].jpegOn);
    EXPECT_FALSE(LOOKS[0].jpegEnabled);
    EXPECT_FALSE(LOOKS[0].sliderEnabled);
    EXPECT_TRUE(LOOKS[1].jpegEnabled);
}

// In the protected file a new map is written plain and a level naming it loads it.
TEST_F(SkyMapEditor, ANewMapInTheProtectedFile)
{
    OpenLockedKeep();
    Import("picw", 240, 200);
    Queue(kNQPRespondSetText, "3", FourCC("scrH"));
    Press("ok  ");
    AnswerName("Keep Dawn");
    EditSkyMapDialog(1);
    ASSERT_TRUE(SkyFileExists("Keep Dawn.plist"));
    const std::string bytes = ReadFile(SkyFolder() + "/Keep Dawn.plist");
    EXPECT_NE(bytes.find("Scroll H"), std::string::npos) << "plain text";

    WindowRef w = OpenLevelWindow("Keep Hall");
    ASSERT_NE(w, nullptr);
    UpdateMenu_SkyMap();
    ChooseFromMenu("Keep Dawn");
    ASSERT_EQ(Menu_SaveLevel(false, false), FourCC("ok  "));
    CloseAllLevelWindows();
    w = OpenLevelWindow("Keep Hall");
    ASSERT_NE(w, nullptr);
    SkyMap& sky = RecordOfWindow(w)->windLevel.skyMap;
    EXPECT_EQ(Text(sky.name), "Keep Dawn");
    EXPECT_DOUBLE_EQ(sky.scrollH, 3);
    EXPECT_EQ(sky.pictRect.right, 240);
}

// The size rules of an imported picture.
TEST_F(SkyMapEditor, ImportedPictureSizes)
{
    Import("picw", 200, 200);
    LookNow();
    Import("picw", 199, 400);
    Press("ok  "); // too small
    LookNow();
    Import("picw", 640, 480);
    LookNow();
    Import("picw", 641, 480);
    Press("ok  "); // the scaling question, to cover
    LookNow();
    Import("alpw", 900, 700);
    Press("not!"); // declined
    LookNow();
    Press("not!");
    EditSkyMapDialog(1);
    ASSERT_EQ(importRESULTS.size(), 5u);
    EXPECT_EQ(importRESULTS[0], 0);
    EXPECT_EQ(importRESULTS[1], -777);
    EXPECT_EQ(importRESULTS[2], 0);
    EXPECT_EQ(importRESULTS[3], 0);
    EXPECT_EQ(importRESULTS[4], -666);
    EXPECT_EQ(DialogsSaying("This image is smaller than the minimum size of 200 x 200."), 1);
    EXPECT_EQ(DialogsSaying("(199 x 400)"), 1);
    EXPECT_EQ(DialogsSaying("needs to be scaled down to 640x480"), 2)
        << "641 x 480 and 900 x 700 ask; 640 x 480 not";
    ASSERT_EQ(LOOKS.size(), 5u);
    EXPECT_EQ(LOOKS[0].image.right, 200);
    EXPECT_EQ(LOOKS[1].image.right, 200) << "the refused picture changed nothing";
    EXPECT_EQ(LOOKS[2].image.right, 640);
    EXPECT_EQ(LOOKS[3].image.right, 640) << "cut to 640 x 480";
    EXPECT_EQ(LOOKS[3].image.bottom, 480);
    // The top-left pixel is kept (to the 5 bits a channel of the drawing map).
    EXPECT_EQ(LOOKS[3].topLeft & 0xF8F8F8, 0x2080C0u & 0xF8F8F8);
    EXPECT_FALSE(LOOKS[4].alpha) << "declined: no alpha";
}

// The dropper: with the colour well selected, a click in the big well takes
// the colour of the pixel under the mouse.
TEST_F(SkyMapEditor, TheDropperSetsTheSkyColour)
{
    Import("picw", 400, 300);
    Press("colr");
    const Rect big = Rect{12, 12, 296, 388};
    for (NQPResponseKind kind : {kNQPRespondMouseDown, kNQPRespondMouseUp}) {
        NQPResponse r;
        r.kind = kind;
        r.h = SInt16(big.left + 4 + 10);
        r.v = SInt16(big.top + 4 + 10);
        NQP_ResponderQueue(r);
    }
    LookNow();
    Press("not!");
    EditSkyMapDialog(1);
    ASSERT_EQ(LOOKS.size(), 1u);
    // The picture's pixel (10, 10) after its 16-bit drawing: 0x2080C0 + 40.
    const UInt32 expected = 0x2080C0 + ((10 * 3 + 10) & 0x3F);
    EXPECT_EQ(LOOKS[0].colour.red >> 11, (expected >> 19) & 31);
    EXPECT_EQ(LOOKS[0].colour.green >> 11, (expected >> 11) & 31);
    EXPECT_EQ(LOOKS[0].colour.blue >> 11, (expected >> 3) & 31);
}

// Pictures pasted from the clipboard go into the selected well; with the
// colour well or no well selected the paste beeps and says in words that
// nothing was pasted (a machine without sound gives no beep).
TEST_F(SkyMapEditor, PastingIntoAWell)
{
    PicHandle p = TestPicture(300, 220, 0x404040);
    CopyPicture(p);
    KillPicture(p);
    const int beeps = NQP_BeepCount();
    Press("alpw");
    Key('v', kNQPCmdKey);
    LookNow();
    Press("colr");
    Key('v', kNQPCmdKey);
    Press("ok  ");
    Key(9);
    Key('v', kNQPCmdKey);
    Press("ok  ");
    LookNow();
    Press("not!");
    EditSkyMapDialog(1);
    ASSERT_EQ(LOOKS.size(), 2u);
    EXPECT_TRUE(LOOKS[0].alpha);
    EXPECT_EQ(LOOKS[0].image.right, 300);
    EXPECT_FALSE(LOOKS[1].wellSelected) << "the paste chose a well";
    EXPECT_EQ(NQP_BeepCount(), beeps + 2);
    EXPECT_EQ(DialogsSaying(
                  "Nothing was pasted: select the picture or the alpha picture well to paste into first."),
              2);
}

// The window keeps its top-left corner, 620 to 892 wide, with the big
// well's inside at 4:3; a size the window system gives is corrected.
TEST_F(SkyMapEditor, TheWindowSizeRule)
{
    struct Case
    {
        int width, height, expectWidth, expectHeight;
    } cases[] = {{700, 100, 700, 424}, {500, 364, 620, 364}, {1000, 364, 892, 568}, {620, 364, 620, 364}};
    static std::vector<std::pair<int, int>> asked;
    static std::vector<std::vector<int>> seen;
    asked.clear();
    seen.clear();
    for (const Case& c : cases)
        asked.emplace_back(c.width, c.height);
    for (size_t i = 0; i < asked.size(); ++i)
        Call([](NQPWindow* w) {
            const auto [width, height] = asked[seen.size()];
            QWidget* content = NQP_WindowContentWidget(w);
            const NQPRect before = NQP_GetWindowContentBounds(w);
            NQP_WindowFrameWidget(w)->resize(NQP_WindowFrameWidget(w)->size() +
                                             QSize(width - content->width(), height - content->height()));
            const NQPRect port = NQP_GetWindowPortBounds(w);
            const NQPRect after = NQP_GetWindowContentBounds(w);
            const Rect big = GetControlBounds(skyMapGlobals.bigWell);
            const Rect ok = GetControlBounds(GetControlByCommand(skyMapGlobals.window, FourCC("ok  ")));
            seen.push_back({port.right, port.bottom, content->width(), content->height(),
                            big.right - big.left - 8, big.bottom - big.top - 8, after.left - before.left,
                            after.top - before.top, port.right - ok.right, port.bottom - ok.bottom});
        });
    Press("not!");
    EditSkyMapDialog(1);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Case& c = cases[i];
        const std::vector<int>& v = seen[i];
        EXPECT_EQ(v[0], c.expectWidth) << c.width << " x " << c.height;
        EXPECT_EQ(v[1], c.expectHeight) << c.width << " x " << c.height;
        EXPECT_EQ(v[2], c.expectWidth) << "the window follows its port";
        EXPECT_EQ(v[3], c.expectHeight);
        EXPECT_EQ(v[4], c.expectWidth - 252) << "the big well's inside";
        EXPECT_EQ(v[5], c.expectHeight - 88);
        EXPECT_EQ(v[6], 0) << "the top-left corner stays";
        EXPECT_EQ(v[7], 0);
        EXPECT_EQ(v[8], 16) << "OK keeps to the corner";
        EXPECT_EQ(v[9], 12);
    }
}

TEST_F(SkyMapEditor, AScreenshotOfAFadingMap)
{
    FadingImages(320, 240, true);
    Press("ok  ");
    AnswerName("Evening");
    EditSkyMapDialog(1);

    // The saved map, loaded into the window.
    NQP_ResponderClear();
    ChooseSkyMap("Evening");
    Time(2);
    NQPResponse grab;
    grab.kind = kNQPRespondGrab;
    grab.text = LevelWindowEnvironment::BuildDir() + "/skymap-editor.png";
    NQP_ResponderQueue(grab);
    Press("not!");
    EditSkyMapDialog(0);
    EXPECT_TRUE(fs::exists(grab.text));
}

} // namespace editortest

namespace editortest {
namespace {

const char kGardenSkyPicture[] = "Garden Sky.png";

// A 480 x 360 picture of one colour, as PNG bytes made up to `size` with bytes
// past its end when it is shorter.
std::string SolidPicture(UInt32 rgb, size_t size)
{
    std::vector<UInt8> rgba(480 * 360 * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = UInt8(rgb >> 16);
        rgba[i + 1] = UInt8(rgb >> 8);
        rgba[i + 2] = UInt8(rgb);
        rgba[i + 3] = 255;
    }
    const std::string made = SkyFolder() + "/../solid.png";
    EXPECT_EQ(SavePNG(made.c_str(), rgba.data(), 480, 360, 0, nullptr, 0), 1);
    std::string bytes = ReadFile(made);
    fs::remove(made);
    if (bytes.size() < size) bytes.resize(size, '\0');
    return bytes;
}

// Another program writes the picture in place, its file kept.
void RewriteInPlace(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out << bytes;
}

// The picture's top-left pixel as a 32-bit map reads it.
UInt32 TopLeftOnDisk(const std::string& path)
{
    PixMapHandle pm = nullptr;
    CreatePixMap2(32, &pm, Rect{0, 0, 360, 480}, 0, 0, 0);
    PlacePNG_Point(path.c_str(), pm, 0, 0, nullptr);
    const UInt32 pixel = *reinterpret_cast<const UInt32*>(GetPixBaseAddr(pm)) & 0xFFFFFF;
    DestroyPixMap(&pm);
    return pixel;
}

bool Near(UInt32 a, UInt32 b)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
    return true;
}

std::string otherPICTURE; // what another program writes while the window is open
void OtherProgramWritesThePicture(NQPWindow*)
{
    RewriteInPlace(SkyFolder() + "/" + kGardenSkyPicture, otherPICTURE);
}

// Every look at a file sees its times in steps of two seconds, as a FAT file
// system keeps them: a rewrite soon after the file was read leaves them as
// they were. (Times that never move at all would be no file system: a
// rewrite seconds later, as on a slow machine, must show.)
struct CoarseTimes
{
    CoarseTimes()
    {
        fileTimesHOOK = [](timespec* modified, timespec* changed) {
            *modified = timespec{modified->tv_sec & ~time_t(1), 0};
            *changed = timespec{changed->tv_sec & ~time_t(1), 0};
        };
    }
    ~CoarseTimes() { fileTimesHOOK = nullptr; }
};

} // namespace

// A picture another program rewrote in place within the same second, its
// size and every time as they were, is the one Edit Sky Map shows, and OK
// saves without asking. One rewritten while the window is open is asked
// about at OK; declining says the map was not saved and leaves that
// program's picture and the map's settings as they were.
TEST_F(SkyMapEditor, APictureRewrittenWithinTheSameSecondIsReadAgain)
{
    const CoarseTimes times;
    const std::string png = SkyFolder() + "/" + kGardenSkyPicture;
    const std::string plist = SkyFolder() + "/Garden Sky.plist";
    ChooseSkyMap("Garden Sky");
    Press("not!");
    EditSkyMapDialog(0);
    ASSERT_FALSE(Near(TopLeftOnDisk(png), 0x2090E0));

    // The window shows what it saves at OK: the other program's picture, not
    // the one read before (which OK would write back over it).
    RewriteInPlace(png, SolidPicture(0x2090E0, fs::file_size(png)));
    NQP_ResponderClear();
    ChooseSkyMap("Garden Sky");
    Press("ok  ");
    EditSkyMapDialog(0);
    EXPECT_EQ(DialogsSaying("was changed on disk"), 0) << ::testing::PrintToString(DialogTexts());
    EXPECT_TRUE(Near(TopLeftOnDisk(png), 0x2090E0)) << std::hex << TopLeftOnDisk(png);

    otherPICTURE = SolidPicture(0xE0A020, 0);
    const std::string settings = ReadFile(plist);
    NQP_ResponderClear();
    ChooseSkyMap("Garden Sky");
    Queue(kNQPRespondSetText, "7.5", FourCC("scrH"));
    Call(OtherProgramWritesThePicture);
    Press("ok  ");
    Press("not!"); // keep the other program's picture
    Press("ok  "); // the alert
    Press("not!");
    EditSkyMapDialog(0);
    EXPECT_EQ(DialogsSaying("\"Garden Sky.png\" was changed on disk since you opened it."), 1)
        << ::testing::PrintToString(DialogTexts());
    EXPECT_EQ(
        DialogsSaying(
            "The sky map \"Garden Sky\" was not saved: you chose to keep the files another program changed."),
        1);
    EXPECT_EQ(DialogsSaying("could not be written"), 0);
    EXPECT_EQ(ReadFile(png), otherPICTURE);
    EXPECT_EQ(ReadFile(plist), settings);
}

} // namespace editortest
