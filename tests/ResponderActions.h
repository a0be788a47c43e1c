// The scripted responder's actions, made in one line each.
#pragma once

#include <cstdint>
#include <string>

#include "NQP_Dialog.h"

namespace act {

inline NQPResponse Of(NQPResponseKind kind)
{
    NQPResponse r;
    r.kind = kind;
    return r;
}

// One key: its Mac character code, with modifiers held.
inline NQPResponse Key(int key, uint16_t modifiers = 0)
{
    NQPResponse r = Of(kNQPRespondKey);
    r.key = key;
    r.modifiers = modifiers;
    return r;
}

// Text typed into the focused field, key by key.
inline NQPResponse Type(const std::string& text)
{
    NQPResponse r = Of(kNQPRespondType);
    r.text = text;
    return r;
}

inline NQPResponse Press(uint32_t command)
{
    NQPResponse r = Of(kNQPRespondPress);
    r.command = command;
    return r;
}

// The button whose title reads `title`.
inline NQPResponse PressTitled(const std::string& title)
{
    NQPResponse r = Of(kNQPRespondPress);
    r.text = title;
    return r;
}

// The text of the field `field` set whole, as a paste over all of it leaves it.
inline NQPResponse SetText(uint32_t field, const std::string& text)
{
    NQPResponse r = Of(kNQPRespondSetText);
    r.command = field;
    r.text = text;
    return r;
}

inline NQPResponse Focus(uint32_t field)
{
    NQPResponse r = Of(kNQPRespondFocus);
    r.command = field;
    return r;
}

inline NQPResponse Wait(int milliseconds)
{
    NQPResponse r = Of(kNQPRespondWait);
    r.milliseconds = milliseconds;
    return r;
}

inline NQPResponse Call(void (*proc)(NQPWindow*))
{
    NQPResponse r = Of(kNQPRespondCall);
    r.proc = proc;
    return r;
}

// A file dialog's answer; empty is Cancel.
inline NQPResponse Choose(const std::string& path)
{
    NQPResponse r = Of(kNQPRespondChoose);
    r.text = path;
    return r;
}

// The mouse pressed, dragged (moved, with the button up) or released at a window point.
inline NQPResponse Mouse(NQPResponseKind kind, int h, int v, uint16_t modifiers = 0)
{
    NQPResponse r = Of(kind);
    r.h = int16_t(h);
    r.v = int16_t(v);
    r.modifiers = modifiers;
    return r;
}

// Modifier keys held until the next such action; 0 lets go of all.
inline NQPResponse Hold(uint16_t modifiers)
{
    NQPResponse r = Of(kNQPRespondHoldModifiers);
    r.modifiers = modifiers;
    return r;
}

} // namespace act
