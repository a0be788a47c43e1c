// What a palette's frame shows, as bytes: when nothing in it changed since
// the last frame it drew, a pass may leave the window as it is, since the
// pixels would be the same.
#pragma once

#include <string>

#include "NQ_ButtonsGL.h"
#include "NQ_GLWindows.h"
#include "NQ_ImageGL.h"
#include "NQP_GL.h"

class PaletteFrame
{
  public:
    // The bytes go into `scratch`, which the palette keeps from pass to pass:
    // describing a frame every pass then allocates nothing.
    explicit PaletteFrame(std::string& scratch) : key(scratch) { key.clear(); }
    template <class T> void Add(const T& value)
    {
        key.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    void Add(const Rect& r) { Add(r.top), Add(r.left), Add(r.bottom), Add(r.right); }
    void Add(const ImageGL& image)
    {
        Add(image.texture), Add(image.width), Add(image.height), Add(image.scale);
        const DrawVarsGL& v = image.vars;
        Add(v.red), Add(v.green), Add(v.blue), Add(v.alpha), Add(v.angle), Add(v.flipHorizontal),
            Add(v.flipVertical);
    }
    // A button's drawn state: its press, its place, its title and pictures.
    void Add(const ControlGL& c)
    {
        Add(c.pressed), Add(c.enabled), Add(c.visible), Add(c.bounds), Add(c.titleImage), Add(c.customImage);
        key.append(reinterpret_cast<const char*>(c.title), size_t(c.title[0]) + 1);
    }
    // The window itself: which one, its size and whether the window system
    // showed or uncovered it since.
    void AddWindow(const GLContext& context)
    {
        const NQPWindow* w = context.Window() ? PlatformWindow(context.Window()) : nullptr;
        Add(w);
        if (!w) return;
        Add(NQP_GLWindowWidth(w)), Add(NQP_GLWindowHeight(w)), Add(NQP_GLWindowExposed(w));
        Add(NQP_GLWindowExposures(w));
    }
    // True when this frame differs from the last one drawn, which it then becomes.
    bool DiffersFrom(std::string* last)
    {
        if (key == *last) return false;
        last->assign(key);
        return true;
    }

  private:
    std::string& key;
};
