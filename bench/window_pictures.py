"""The pictures of a window as the X server gives them, for the benches that
time what a designer sees.

  window_pictures.py hash WINDOW
      the hash of the window's picture now.
  window_pictures.py settle WINDOW QUIET_MS [--region X,Y,W,H] [--ignore X,Y,W,H] [--cpu PID]
                            XDOTOOL_ARGS...
      sends the xdotool command and reads the picture again and again until it
      has stayed the same for QUIET_MS: the milliseconds from just before the
      command to the first reading of that last picture, those to the first
      change, the whole window's hash once settled, and with --cpu the CPU time the process
      PID used from the command to that reading and the time its threads
      waited for a core meanwhile (ms); fails
      when the picture has not changed and settled within 20 s. With --ignore,
      that rectangle of the window is left out of the pictures (the brush
      frame blinking under the pointer, say). With --region only that
      rectangle is read while waiting: a whole large window read again and
      again keeps the X server busy, and the program's own drawing waits
      behind the reads (a 1040 x 740 window's took the Whole Level bench
      from about 55 ms to over 200).
"""
import ctypes, hashlib, os, subprocess, sys, time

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
xtest = ctypes.CDLL("libXtst.so.6")
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XFlush.argtypes = [ctypes.c_void_p]
xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def send(command):
    """A lone key ("key Next") or click ("click 1") goes straight through the
    X server's test extension, as xdotool sends it but without starting a
    process the machine may be slow to start; anything else through xdotool."""
    if len(command) == 2 and command[0] in ("key", "click") and "+" not in command[1]:
        if command[0] == "key":
            code = x.XKeysymToKeycode(display, x.XStringToKeysym(command[1].encode()))
            if not code:
                sys.exit(f"no key {command[1]}")
            xtest.XTestFakeKeyEvent(display, code, 1, 0)
            xtest.XTestFakeKeyEvent(display, code, 0, 0)
        else:
            xtest.XTestFakeButtonEvent(display, int(command[1]), 1, 0)
            xtest.XTestFakeButtonEvent(display, int(command[1]), 0, 0)
        x.XFlush(display)
    else:
        subprocess.run(["xdotool"] + command, check=True)


def size(window):
    root, pos, wh, other = ctypes.c_ulong(), [ctypes.c_int() for _ in range(2)], \
        [ctypes.c_uint() for _ in range(2)], [ctypes.c_uint() for _ in range(2)]
    x.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(pos[0]), ctypes.byref(pos[1]),
                   ctypes.byref(wh[0]), ctypes.byref(wh[1]), ctypes.byref(other[0]), ctypes.byref(other[1]))
    return wh[0].value, wh[1].value


def picture(window, w, h, ignore=None, left=0, top=0):
    image = x.XGetImage(display, window, left, top, w, h, 0xFFFFFFFF, 2)
    if not image:
        sys.exit("the window's picture could not be read")
    data = ctypes.c_void_p.from_address(image + 16).value
    line = ctypes.c_int.from_address(image + 44).value
    pixels = ctypes.string_at(data, line * h)
    if ignore:
        left, top, width, height = ignore
        pixels = bytearray(pixels)
        for row in range(max(0, top), min(h, top + height)):
            start = row * line + max(0, left) * 4
            end = row * line + min(w, left + width) * 4
            pixels[start:end] = bytes(max(0, end - start))
    digest = hashlib.sha1(pixels).hexdigest()
    x.XDestroyImage(image)
    return digest


def cpu(pid):
    """The CPU time of the process pid so far and the time its threads waited
    for a core while they could run, in nanoseconds: the scheduler's counts of
    each of its threads; zeros without a pid."""
    total = [0, 0]
    if pid is None:
        return total
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                ran, waited = f.read().split()[:2]
            total = [total[0] + int(ran), total[1] + int(waited)]
        except (OSError, ValueError):
            pass  # a thread that ended between the listing and the read
    return total


def main():
    what, window = sys.argv[1], int(sys.argv[2])
    w, h = size(window)
    if what == "hash":
        print(picture(window, w, h))
        return
    quiet = float(sys.argv[3]) / 1000
    command, ignore, pid, region = sys.argv[4:], None, None, (0, 0, w, h)
    while command[:1] in (["--ignore"], ["--cpu"], ["--region"]):
        if command[0] == "--ignore":
            ignore = [int(v) for v in command[1].split(",")]
        elif command[0] == "--region":
            region = tuple(int(v) for v in command[1].split(","))
        else:
            pid = int(command[1])
        command = command[2:]
    rx, ry, rw, rh = region
    if ignore:
        ignore = [ignore[0] - rx, ignore[1] - ry, ignore[2], ignore[3]]
    before = picture(window, rw, rh, ignore, rx, ry)
    cpu0 = cpu(pid)
    start = time.monotonic()
    send(command)
    last, since, first, used = before, None, None, [0, 0]
    while True:
        now = time.monotonic()
        if now - start > 20:
            sys.exit("the window's picture never changed" if since is None else "the window's picture never settled")
        if since is not None and now - since[1] >= quiet:
            break
        seen = picture(window, rw, rh, ignore, rx, ry)
        if seen != last:
            last, since = seen, (time.monotonic() - start, time.monotonic())
            first = first or since[0]
            used = [a - b for a, b in zip(cpu(pid), cpu0)]
    whole = picture(window, w, h, ignore and [ignore[0] + rx, ignore[1] + ry, ignore[2], ignore[3]])
    print(f"{since[0] * 1000:.1f} {first * 1000:.1f} {whole} {used[0] / 1e6:.2f} {used[1] / 1e6:.2f}")


main()
