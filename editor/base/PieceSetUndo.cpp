/*
 * Holds one offer at a time in a static that all the functions share; a new offer replaces the old
 * one.
 */
#include "PieceSetUndo.h"

#include <utility>

namespace {

struct Offer
{
    std::string name;
    unsigned long long serial = 0;
    std::function<bool()> undo;
};

Offer& Offered()
{
    static Offer offer;
    return offer;
}

} // namespace

void OfferPieceSetUndo(const std::string& name, unsigned long long serial, std::function<bool()> undo)
{
    Offered() = Offer{name, serial, std::move(undo)};
}

void DropPieceSetUndo()
{
    Offered() = Offer{};
}

const std::string& PieceSetUndoName()
{
    // The reference is to the live offer, so its text changes with the next offer or drop.
    return Offered().name;
}

unsigned long long PieceSetUndoSerial()
{
    // An offer with an empty function counts as none, whatever its serial.
    return Offered().undo ? Offered().serial : 0;
}

bool UndoPieceSetChange()
{
    if (!Offered().undo) return false;
    // Taken before it runs: what it does may offer or drop another.
    const std::function<bool()> undo = std::move(Offered().undo);
    DropPieceSetUndo();
    undo();
    return true;
}
