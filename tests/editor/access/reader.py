# What the accessibility readers share: the top-level windows a screen reader
# finds of one process, and a part's place on the desktop.
import pyatspi
from gi.repository import Atspi

# A busy machine (the program under the sanitizers beside other work) may
# take longer than the library's 25 seconds to answer a call: the tests wait
# for what they need with their own limits.
Atspi.set_timeout(120000, 120000)


def extents(a):
    """A part's place on the desktop, [x, y, width, height]; None where it has none."""
    try:
        e = a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return [e.x, e.y, e.width, e.height]
    except NotImplementedError:
        return None


def frames_of(pid):
    """Each top-level window of the process `pid` on the accessibility bus."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != pid:
            continue
        for frame in app:
            if frame is not None:
                yield frame


def bars(node, depth=0):
    """The menu bars inside `node`, not looking into a bar nor deeper than 8 levels."""
    if node.getRole() == pyatspi.ROLE_MENU_BAR:
        yield node
        return
    if depth > 8:
        return
    for child in node:
        if child is not None:
            yield from bars(child, depth + 1)
