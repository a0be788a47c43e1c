"""The benches' one way of printing their figures: each measure a line of its
first run (cold: the first after the bench's files were made), its fastest
and its median, set against its goal when it has one (met when the median
is within it; the fastest is no slower than the median)."""
import statistics


def rows(path):
    """The results file's lines, split into words, blank lines left out."""
    with open(path) as f:
        return [line.split() for line in f if line.strip()]


def line(label, values, unit="ms", goal=None, note="", digits=1):
    """Prints a measure: its label, the first (cold), the fastest and the
    median of values, and with a goal (a most) whether the median meets it;
    note follows the goal."""
    values = list(values)
    if not values:
        print(f"{label:58s} (not run)")
        return
    lo, med = min(values), statistics.median(values)
    verdict = ""
    if goal is not None:
        verdict = f"goal <= {goal:<6.{digits}f}{note}  {'ok' if med <= goal else 'MISSED'}"
    print(f"{label:58s} cold {values[0]:9.{digits}f}  fastest {lo:9.{digits}f}  median {med:9.{digits}f} "
          f"{unit:3s} {verdict}".rstrip())
