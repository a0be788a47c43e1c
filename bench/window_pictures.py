"""The pictures of a window as the X server gives them, for the benches that
time what a designer sees.

  window_pictures.py hash WINDOW
      the hash of the window's picture now.
  window_pictures.py settle WINDOW QUIET_MS XDOTOOL_ARGS...
      sends the xdotool command and reads the picture again and again until it
      has stayed the same for QUIET_MS: the milliseconds from just before the
      command to the first reading of that last picture, then its hash; fails
      when the picture never changed within 20 s.
"""
import ctypes, hashlib, subprocess, sys, time

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.c_void_p]
x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")


def size(window):
    root, pos, wh, other = ctypes.c_ulong(), [ctypes.c_int() for _ in range(2)], \
        [ctypes.c_uint() for _ in range(2)], [ctypes.c_uint() for _ in range(2)]
    x.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(pos[0]), ctypes.byref(pos[1]),
                   ctypes.byref(wh[0]), ctypes.byref(wh[1]), ctypes.byref(other[0]), ctypes.byref(other[1]))
    return wh[0].value, wh[1].value


def picture(window, w, h):
    image = x.XGetImage(display, window, 0, 0, w, h, 0xFFFFFFFF, 2)
    if not image:
        sys.exit("the window's picture could not be read")
    data = ctypes.c_void_p.from_address(image + 16).value
    line = ctypes.c_int.from_address(image + 44).value
    digest = hashlib.sha1(ctypes.string_at(data, line * h)).hexdigest()
    x.XDestroyImage(image)
    return digest


def main():
    what, window = sys.argv[1], int(sys.argv[2])
    w, h = size(window)
    if what == "hash":
        print(picture(window, w, h))
        return
    quiet = float(sys.argv[3]) / 1000
    before = picture(window, w, h)
    start = time.monotonic()
    subprocess.run(["xdotool"] + sys.argv[4:], check=True)
    last, since = before, None
    while True:
        now = time.monotonic()
        if now - start > 20 and since is None:
            sys.exit("the window's picture never changed")
        if since is not None and now - since[1] >= quiet:
            break
        seen = picture(window, w, h)
        if seen != last:
            last, since = seen, (time.monotonic() - start, time.monotonic())
    print(f"{since[0] * 1000:.1f} {last}")


main()
