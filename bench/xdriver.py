"""The benches' one connection to their X server: it sends the keys and the
mouse a designer would, through the X server's test extension, and reads the
windows' pictures back. It runs for as long as the bench's X server does
(bench/editor_lib.sh starts it with the server), so a timed event costs no
process start: the clock starts as the event is sent.

It reads one command a line on its standard input and answers each with one
line on its standard output: "ok" and the answer, or "error" and why.

  size WINDOW
      the window's width and height.
  hash WINDOW [X,Y,W,H]
      the hash of the window's picture now (or of that patch of it).
  send EVENT...
      sends the events (below) and answers once the X server has them.
  timed WINDOW X,Y,W,H QUIET_MS [--to HASH] [--ignore X,Y,W,H] [--cpu PID] [--limit MS] [--from-last] EVENT...
      reads the patch X,Y,W,H of the window, sends the events with the clock
      started as the first is sent (with --from-last: as the last is), and reads the patch again and again
      until it has changed and stayed the same for QUIET_MS (with --to: until
      it shows the picture HASH and stays so). Answers "settled first hash
      cpu waited": the milliseconds from the send to the first reading of
      that last picture and to the first change, the patch's hash then, and
      with --cpu the CPU time the process PID used from the send to the
      settled picture and the time its threads waited for a core meanwhile
      (ms). With --ignore that rectangle of the window is left out (a brush
      frame blinking under the pointer). An error after 20 s (--limit). A small patch
      that must change is read, never the whole window: a large window read
      again and again keeps the X server busy, and the program's own drawing
      waits behind the reads.
  damaged WINDOW X,Y,W,H QUIET_MS [--to HASH] [--ignore X,Y,W,H] [--cpu PID] [--limit MS] [--from-last] EVENT...
      the same timed to the last picture the program sends: the X server's
      DAMAGE rectangles of the window (and the windows inside it) are
      followed from the send until none has come for QUIET_MS; the patch is
      read only then, and must have changed (with --to: show HASH). Answers
      "last first hash cpu waited rectangles": the milliseconds from the
      send to the arrival of the last rectangle and of the first, the
      patch's hash, the CPU as timed's, and how many rectangles came. With
      --ignore, rectangles wholly inside that one are left out (a brush
      frame blinking under the pointer).
  png WINDOW FILE [X,Y,W,H]
      writes the window's picture now (or that patch of it) to FILE as a PNG
      of 8-bit RGB with no time or text in it: the same picture gives the
      same bytes. A patch reaching past the window is filled with black.
  alert [--gone WINDOW] EVENT...
      sends the events and waits for a top-level window not shown before
      them (or, with --gone, the window WINDOW shown again once it went) to
      show a picture of more than one colour: "ms window".

The events, as xdotool writes them:
  key [--delay MS] KEY...   each KEY a key symbol with its modifiers
                            before it: z, Next, ctrl+z, ctrl+shift+4 (12 ms
                            apart unless --delay says otherwise)
  keydown KEY, keyup KEY
  mousemove [--window WINDOW] X Y   the pointer to X, Y of the window (of the
                            screen without --window)
  mousedown BUTTON, mouseup BUTTON, click BUTTON
  sleep SECONDS
"""
import ctypes, hashlib, os, select, struct, sys, time, zlib

x = ctypes.CDLL("libX11.so.6")
xtest = ctypes.CDLL("libXtst.so.6")
libc = ctypes.CDLL("libc.so.6")
Display = ctypes.c_void_p
x.XOpenDisplay.restype = Display
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [Display]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [Display, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.c_void_p]
x.XGetGeometry.argtypes = [Display, ctypes.c_ulong] + [ctypes.c_void_p] * 7
x.XTranslateCoordinates.argtypes = [Display, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [Display, ctypes.c_ulong]
x.XkbKeycodeToKeysym.restype = ctypes.c_ulong
x.XkbKeycodeToKeysym.argtypes = [Display, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
x.XFlush.argtypes = [Display]
x.XSync.argtypes = [Display, ctypes.c_int]
x.XQueryTree.argtypes = [Display, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                         ctypes.c_void_p]
x.XFree.argtypes = [ctypes.c_void_p]
x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
xtest.XTestFakeKeyEvent.argtypes = [Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeButtonEvent.argtypes = [Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtest.XTestFakeMotionEvent.argtypes = [Display, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xdamage = ctypes.CDLL("libXdamage.so.1")
xdamage.XDamageQueryExtension.argtypes = [Display, ctypes.c_void_p, ctypes.c_void_p]
xdamage.XDamageCreate.restype = ctypes.c_ulong
xdamage.XDamageCreate.argtypes = [Display, ctypes.c_ulong, ctypes.c_int]
xdamage.XDamageDestroy.argtypes = [Display, ctypes.c_ulong]
x.XPending.argtypes = [Display]
x.XNextEvent.argtypes = [Display, ctypes.c_void_p]
x.XConnectionNumber.argtypes = [Display]


class Attributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("klass", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


x.XGetWindowAttributes.argtypes = [Display, ctypes.c_ulong, ctypes.POINTER(Attributes)]


class DamageNotify(ctypes.Structure):
    """XDamageNotifyEvent: the rectangle `area` of `drawable` was drawn."""
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class Failed(Exception):
    pass


# A window that goes while it is looked at is not an error here: the call
# that asked about it fails, and the caller says what it waited for.
_errors = []
_on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: _errors.append(1) or 0)
x.XSetErrorHandler(ctypes.cast(_on_error, ctypes.c_void_p))
display = x.XOpenDisplay(None)
if not display:
    sys.exit("no X display")
root = x.XDefaultRootWindow(display)

MODIFIERS = {"ctrl": "Control_L", "control": "Control_L", "shift": "Shift_L", "alt": "Alt_L",
             "super": "Super_L", "meta": "Meta_L"}


def keycode(name):
    """The key code of a key symbol's name, and whether Shift must be held for it."""
    symbol = x.XStringToKeysym(MODIFIERS.get(name.lower(), name).encode())
    code = x.XKeysymToKeycode(display, symbol) if symbol else 0
    if not code:
        raise Failed(f"no key {name}")
    shifted = x.XkbKeycodeToKeysym(display, code, 0, 0) != symbol and \
        x.XkbKeycodeToKeysym(display, code, 0, 1) == symbol
    return code, shifted


def key_codes(spec):
    """The key codes a spec such as ctrl+shift+4 presses, in order."""
    names = spec.split("+") if spec != "+" else ["plus"]
    codes = [keycode(n)[0] for n in names[:-1]]
    code, shifted = keycode(names[-1])
    shift = keycode("Shift_L")[0]
    if shifted and shift not in codes:
        codes.append(shift)
    return codes + [code]


def press(codes, down):
    for code in codes if down else reversed(codes):
        xtest.XTestFakeKeyEvent(display, code, 1 if down else 0, 0)


def window_point(window, px, py):
    rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    if not x.XTranslateCoordinates(display, window, root, px, py, ctypes.byref(rx), ctypes.byref(ry),
                                   ctypes.byref(child)):
        raise Failed(f"no window {window}")
    return rx.value, ry.value


def parse_events(words):
    """The events as (what, arguments) pairs; an error names the first word not understood."""
    events, i = [], 0

    def take():
        nonlocal i
        if i >= len(words):
            raise Failed(f"{words[i - 1]} wants more")
        i += 1
        return words[i - 1]

    while i < len(words):
        what = take()
        if what == "key":
            delay = 12
            if words[i:i + 1] == ["--delay"]:
                i += 1
                delay = int(take())
            keys = []
            while i < len(words) and words[i] not in EVENT_WORDS:
                keys.append(key_codes(take()))
            if not keys:
                raise Failed("key wants a key")
            events.append(("key", (keys, delay / 1000)))
        elif what in ("keydown", "keyup"):
            events.append((what, key_codes(take())))
        elif what == "mousemove":
            window = root
            if words[i:i + 1] == ["--window"]:
                i += 1
                window = int(take())
            events.append(("mousemove", (window, int(take()), int(take()))))
        elif what in ("mousedown", "mouseup", "click"):
            events.append((what, int(take())))
        elif what == "sleep":
            events.append(("sleep", float(take())))
        else:
            raise Failed(f"no event {what}")
    if not events:
        raise Failed("no events")
    return events


EVENT_WORDS = {"key", "keydown", "keyup", "mousemove", "mousedown", "mouseup", "click", "sleep"}


def send(events, timed=False, from_last=False):
    """Sends the events; with timed, the monotonic clock as the first went out
    (with from_last, as the last did)."""
    start = None
    for what, args in events:
        if from_last and what != "sleep":
            start = None
        if what == "key":
            keys, delay = args
            for n, codes in enumerate(keys):
                if n:
                    x.XFlush(display)
                    time.sleep(delay)
                start = start or time.monotonic()
                press(codes, True)
                press(codes, False)
        elif what in ("keydown", "keyup"):
            start = start or time.monotonic()
            press(args, what == "keydown")
        elif what == "mousemove":
            window, px, py = args
            rx, ry = window_point(window, px, py) if window != root else (px, py)
            start = start or time.monotonic()
            xtest.XTestFakeMotionEvent(display, -1, rx, ry, 0)
        elif what in ("mousedown", "mouseup", "click"):
            start = start or time.monotonic()
            if what != "mouseup":
                xtest.XTestFakeButtonEvent(display, args, 1, 0)
            if what != "mousedown":
                xtest.XTestFakeButtonEvent(display, args, 0, 0)
        elif what == "sleep":
            x.XFlush(display)
            time.sleep(args)
        x.XFlush(display)
    x.XSync(display, 0)
    return start


def size(window):
    r, pos, wh, other = ctypes.c_ulong(), [ctypes.c_int() for _ in range(2)], \
        [ctypes.c_uint() for _ in range(2)], [ctypes.c_uint() for _ in range(2)]
    if not x.XGetGeometry(display, window, ctypes.byref(r), ctypes.byref(pos[0]), ctypes.byref(pos[1]),
                          ctypes.byref(wh[0]), ctypes.byref(wh[1]), ctypes.byref(other[0]),
                          ctypes.byref(other[1])):
        raise Failed(f"no window {window}")
    return wh[0].value, wh[1].value


def pixels(window, left, top, w, h):
    """The raw 32-bit pixels of a rectangle of the window and the bytes of a row, or None."""
    image = x.XGetImage(display, window, left, top, w, h, 0xFFFFFFFF, 2)
    if not image:
        return None, 0
    # XImage: width, height, xoffset, format, data at 16, ..., bytes_per_line at 44.
    data = ctypes.c_void_p.from_address(image + 16).value
    line = ctypes.c_int.from_address(image + 44).value
    raw = ctypes.string_at(data, line * h)
    x.XDestroyImage(image)
    return raw, line


def rectangle(text):
    values = [int(v) for v in text.split(",")]
    if len(values) != 4 or values[2] <= 0 or values[3] <= 0:
        raise Failed(f"not a rectangle X,Y,W,H: {text}")
    return values


class Patch:
    """A rectangle of a window whose picture is read, less an ignored one."""

    def __init__(self, window, region=None, ignore=None):
        self.window = window
        self.left, self.top, self.w, self.h = region or (0, 0, *size(window))
        self.ignore = ignore and [ignore[0] - self.left, ignore[1] - self.top, ignore[2], ignore[3]]

    def hash(self):
        raw, line = pixels(self.window, self.left, self.top, self.w, self.h)
        if raw is None:
            raise Failed(f"the picture of window {self.window} could not be read")
        if self.ignore:
            left, top, width, height = self.ignore
            raw = bytearray(raw)
            for row in range(max(0, top), min(self.h, top + height)):
                start = row * line + max(0, left) * 4
                end = row * line + min(self.w, left + width) * 4
                raw[start:end] = bytes(max(0, end - start))
        return hashlib.sha1(raw).hexdigest()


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


def options(words, known):
    """The leading --name value pairs of words among known, and the rest."""
    found = {}
    while words and words[0] in known:
        if len(words) < 2:
            raise Failed(f"{words[0]} wants a value")
        found[words[0]] = words[1]
        words = words[2:]
    return found, words


def timing_words(words):
    """The window, patch, quiet time, --from-last, options and events of timed and damaged."""
    from_last = "--from-last" in words[3:]
    found, rest = options([w for w in words[3:] if w != "--from-last"], {"--to", "--ignore", "--cpu", "--limit"})
    return int(words[0]), rectangle(words[1]), float(words[2]) / 1000, from_last, found, rest


def timed(words):
    if len(words) < 4:
        raise Failed("timed WINDOW X,Y,W,H QUIET_MS [options] EVENT...")
    window, region, quiet, from_last, found, rest = timing_words(words)
    limit = float(found.get("--limit", 20000)) / 1000
    events = parse_events(rest)
    target = found.get("--to")
    pid = int(found["--cpu"]) if "--cpu" in found else None
    patch = Patch(window, region, found.get("--ignore") and rectangle(found["--ignore"]))
    before = patch.hash()
    if target == before:
        raise Failed("the patch already shows the picture waited for")
    cpu0 = cpu(pid)
    start = send(events, timed=True, from_last=from_last)
    last, since, first, used = before, None, None, [0, 0]
    while True:
        now = time.monotonic()
        arrived = since is not None and (last == target if target else last != before)
        if arrived and now - since[1] >= quiet:
            break
        if now - start > limit:
            raise Failed("the patch never showed the picture waited for" if target else
                         "the patch never changed" if first is None else "the patch never settled")
        seen = patch.hash()
        if seen != last:
            at = time.monotonic()
            last, since = seen, (at - start, at)
            first = first or since[0]
            used = [a - b for a, b in zip(cpu(pid), cpu0)]
    return f"{since[0] * 1000:.2f} {first * 1000:.2f} {last} {used[0] / 1e6:.2f} {used[1] / 1e6:.2f}"


def damaged(words):
    if len(words) < 4:
        raise Failed("damaged WINDOW X,Y,W,H QUIET_MS [options] EVENT...")
    window, region, quiet, from_last, found, rest = timing_words(words)
    limit = float(found.get("--limit", 20000)) / 1000
    events = parse_events(rest)
    target = found.get("--to")
    ignore = found.get("--ignore") and rectangle(found["--ignore"])
    pid = int(found["--cpu"]) if "--cpu" in found else None
    patch = Patch(window, region)
    before = patch.hash()
    if target == before:
        raise Failed("the patch already shows the picture waited for")
    base, error = ctypes.c_int(), ctypes.c_int()
    if not xdamage.XDamageQueryExtension(display, ctypes.byref(base), ctypes.byref(error)):
        raise Failed("the X server has no DAMAGE extension")
    # Each rectangle as it is drawn (XDamageReportRawRectangles).
    damage = xdamage.XDamageCreate(display, window, 0)
    x.XSync(display, 0)
    event = (ctypes.c_char * 192)()
    notify = DamageNotify.from_buffer(event)

    def take():
        """The rectangles that came, leaving out those inside the ignored one."""
        count = 0
        while x.XPending(display):
            x.XNextEvent(display, event)
            if notify.type != base.value or notify.damage != damage:
                continue
            if ignore and ignore[0] <= notify.x and ignore[1] <= notify.y and \
                    notify.x + notify.width <= ignore[0] + ignore[2] and \
                    notify.y + notify.height <= ignore[1] + ignore[3]:
                continue
            count += 1
        return count

    try:
        take()
        cpu0 = cpu(pid)
        start = send(events, timed=True, from_last=from_last)
        first = last = None
        rectangles, used = 0, [0, 0]
        fd = x.XConnectionNumber(display)
        while True:
            now = time.monotonic()
            if last is not None and now - last >= quiet:
                break
            if now - start > limit:
                raise Failed("no picture was drawn" if first is None else "the drawing never ended")
            wait = quiet - (now - last) if last is not None else limit - (now - start)
            select.select([fd], [], [], max(0.0, min(wait, 0.05)))
            came = take()
            if came:
                last = time.monotonic()
                first = first or last
                rectangles += came
                used = [a - b for a, b in zip(cpu(pid), cpu0)]
    finally:
        xdamage.XDamageDestroy(display, damage)
        x.XSync(display, 0)
    seen = patch.hash()
    if target and seen != target:
        raise Failed("the patch does not show the picture waited for once the drawing ended")
    if not target and seen == before:
        raise Failed("the drawing left the patch as it was")
    return f"{(last - start) * 1000:.2f} {(first - start) * 1000:.2f} {seen} {used[0] / 1e6:.2f} " \
        f"{used[1] / 1e6:.2f} {rectangles}"


def attributes(window):
    a = Attributes()
    return a if x.XGetWindowAttributes(display, window, ctypes.byref(a)) else None


def shown():
    r, p, children, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x.XQueryTree(display, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(children), ctypes.byref(n))
    ids = [children[i] for i in range(n.value)]
    if children:
        x.XFree(children)
    return {w for w in ids if (a := attributes(w)) and a.map_state == 2}


def alert(words):
    found, rest = options(words, {"--gone"})
    events = parse_events(rest)
    gone = int(found.get("--gone", 0))
    before = shown() - {gone}
    start = send(events, timed=True)
    left = gone == 0
    while time.monotonic() - start < 20:
        now = shown()
        left = left or gone not in now
        for w in now - before - ({gone} if not left else set()):
            a = attributes(w)
            raw = a and a.width > 0 and a.height > 0 and pixels(w, 0, 0, a.width, a.height)[0]
            if raw and raw.count(raw[:4]) * 4 != len(raw):
                return f"{(time.monotonic() - start) * 1000:.2f} {w}"
    raise Failed("no new window showed a picture")


def write_png(words):
    if len(words) < 2:
        raise Failed("png WINDOW FILE [X,Y,W,H]")
    window, path = int(words[0]), words[1]
    w, h = size(window)
    left, top, pw, ph = rectangle(words[2]) if len(words) > 2 else (0, 0, w, h)
    # What lies inside the window is read; the rest of the patch stays black.
    cw, ch = max(0, min(w - left, pw)), max(0, min(h - top, ph))
    rows = [bytearray(1 + pw * 3) for _ in range(ph)]
    if cw and ch:
        raw, line = pixels(window, left, top, cw, ch)
        if raw is None:
            raise Failed(f"the picture of window {window} could not be read")
        for r in range(ch):
            row = raw[r * line:r * line + cw * 4]
            # Pixels are B, G, R, X in memory.
            rows[r][1:1 + cw * 3:3] = row[2::4]
            rows[r][2:2 + cw * 3:3] = row[1::4]
            rows[r][3:3 + cw * 3:3] = row[0::4]

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", pw, ph, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
    return f"{pw} {ph}"


def answer(line):
    words = line.split()
    if not words:
        raise Failed("an empty command")
    what, words = words[0], words[1:]
    if what == "hash":
        if not words:
            raise Failed("hash WINDOW [X,Y,W,H]")
        return Patch(int(words[0]), words[1:2] and rectangle(words[1])).hash()
    if what == "size":
        if not words:
            raise Failed("size WINDOW")
        return "%d %d" % size(int(words[0]))
    if what == "send":
        send(parse_events(words))
        return ""
    if what == "timed":
        return timed(words)
    if what == "damaged":
        return damaged(words)
    if what == "alert":
        return alert(words)
    if what == "png":
        return write_png(words)
    raise Failed(f"no command {what}")


def main():
    for line in sys.stdin:
        try:
            reply = "ok " + answer(line)
        except (Failed, ValueError) as e:
            reply = f"error {e}"
        _errors.clear()
        print(reply.rstrip(), flush=True)


main()
