// Piece-parameter tests: one cell of "Garden Path" in its window, its
// dictionary written as compact text, and the responder's actions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NQ_PLISTs.h"
#include "PieceParams.h"
#include "ResponderActions.h"
#include "editor/LevelWindowKit.h"

namespace paramstest {

using namespace editortest;

// Signatures as the responder takes them (the engine's FourCC takes only literals).
inline OSType Sig(const char* s)
{
    OSType c = 0;
    for (int i = 0; i < 4; ++i)
        c = (c << 8) | UInt8(s[i]);
    return c;
}

inline std::string Text(const unsigned char* p)
{
    return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

// A tree as text: dictionaries as key{...}, values as key=value, with the
// type for anything but reals ("#" integer, "?" boolean, "'" string).
inline std::string Describe(PlistTag* tag)
{
    std::string out;
    for (unsigned short i = 0; i < tag->NumChildren(); ++i) {
        PlistTag* c = tag->GetChild(i);
        if (!out.empty()) out += " ";
        const std::string type = Text(c->type), value = Text(c->value);
        out += Text(c->name);
        if (type == "dict")
            out += "{" + Describe(c) + "}";
        else if (type == "real")
            out += "=" + value;
        else if (type == "integer")
            out += "=#" + value;
        else if (type == "boolean")
            out += std::string("=?") + (value == "true/" ? "true" : "false");
        else
            out += "='" + value + "'";
    }
    return out;
}

inline NQPResponse Press(OSType command)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.command = command;
    return r;
}

inline NQPResponse PressID(const char* sig, int id)
{
    NQPResponse r;
    r.kind = kNQPRespondPress;
    r.signature = Sig(sig);
    r.id = id;
    return r;
}

inline NQPResponse Tab(int tab)
{
    NQPResponse r = PressID("skil", 0);
    r.item = tab;
    return r;
}

inline NQPResponse SetField(const char* sig, int id, const std::string& text)
{
    NQPResponse r;
    r.kind = kNQPRespondSetText;
    r.signature = Sig(sig);
    r.id = id;
    r.text = text;
    return r;
}

inline NQPResponse Popup(const char* sig, int id, int item)
{
    NQPResponse r = PressID(sig, id);
    r.kind = kNQPRespondPopup;
    r.item = item;
    return r;
}

inline NQPResponse PopupCommand(OSType command, int item)
{
    NQPResponse r = Press(command);
    r.kind = kNQPRespondPopup;
    r.item = item;
    return r;
}

using act::Call;

// A cell of Garden Path with an empty Stamps-layer history: its parameters
// start empty and the guiSKILL memory starts on Beginner.
class ParamCell : public GardenPathWindow
{
  protected:
    static constexpr long kCell = 5;

    void SetUp() override
    {
        GardenPathWindow::SetUp();
        if (HasFatalFailure()) return;
        if (!level->pieceParams) level->pieceParams = new PlistTag;
        ClearPlistTags(kCell);
        SetGuiSkill(0);
        editor->changed = 0;
    }

    PlistTag* Cell() { return level->pieceParams->FindDictionary(std::to_string(kCell).c_str(), 0); }
    std::string CellText()
    {
        PlistTag* c = Cell();
        return c ? Describe(c) : std::string("(none)");
    }

    // Stores a value under a path such as "Timing/Beginner/Delay".
    void Put(const std::string& path, const std::string& type, const std::string& value)
    {
        PlistTag* d = level->pieceParams->FindDictionary(std::to_string(kCell).c_str(), 1);
        size_t start = 0, slash;
        while ((slash = path.find('/', start)) != std::string::npos) {
            d = d->FindDictionary(path.substr(start, slash - start).c_str(), 1);
            start = slash + 1;
        }
        d->NewTag(type.c_str(), path.substr(start).c_str(), value.c_str());
        editor->hasParams[UInt32(kCell)] = 1;
    }

    void Queue(const std::vector<NQPResponse>& actions)
    {
        NQP_ResponderClear();
        for (const NQPResponse& a : actions)
            NQP_ResponderQueue(a);
    }

    // The dialogs answered: every queued action was used.
    void Edit(UInt16 piece, const std::vector<NQPResponse>& actions)
    {
        Queue(actions);
        EditPieceParams(kCell, piece);
        EXPECT_EQ(NQP_ResponderPending(), 0) << "piece " << piece;
    }

    const NQPDialogRecord* LastRecord()
    {
        const auto& r = NQP_ResponderRecords();
        return r.empty() ? nullptr : &r.back();
    }
};

} // namespace paramstest
