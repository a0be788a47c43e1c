# What the accessibility readers share: the top-level windows a screen reader
# finds of one process, and a part's place on the desktop.
import pyatspi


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
