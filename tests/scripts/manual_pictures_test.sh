#!/usr/bin/env bash
# Every picture the README and the manual's pages name is made by
# scripts/manual-pictures.sh from this build (into a folder of the test's
# own, so the committed ones stay as they are) and is committed: a page never
# shows a picture the script cannot make or that a fresh clone lacks. The
# pictures' bytes are not compared: a window drawn anew makes new ones.
#   manual_pictures_test.sh <build folder> <source folder>
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The names of pictures/... of the pages, manual/pictures/... of the
# developers' pages in docs/, docs/manual/pictures/... of the README, and the manual's pictures the package's description shows (it may
# show none: a grep that finds nothing is no fault).
named=$( (grep -oh '](pictures/[^)]*)' "$source_dir"/docs/manual/*.md | sed 's|^](pictures/||; s|)$||'
    grep -oh '](manual/pictures/[^)]*)' "$source_dir"/docs/*.md | sed 's|^](manual/pictures/||; s|)$||'
    grep -oh '](docs/manual/pictures/[^)]*)' "$source_dir/README.md" | sed 's|^](docs/manual/pictures/||; s|)$||'
    { grep -ohE 'manual/pictures/[a-z0-9-]+\.png' "$source_dir"/packaging/*.metainfo.xml || true; } |
        sed 's|^manual/pictures/||') |
    sort -u)
[ -n "$named" ] || { echo "FAILED: no picture is named by the README or docs/manual/*.md" >&2; exit 1; }

bash "$source_dir/scripts/manual-pictures.sh" "$build" "$work/pictures" >"$work/script.out" 2>&1 ||
    { cat "$work/script.out" >&2; echo "FAILED: scripts/manual-pictures.sh exited with a fault" >&2; exit 1; }

status=0
while IFS= read -r name; do
    picture=$work/pictures/$name
    # A PNG begins with its eight bytes of signature.
    if [ "$(head -c 8 "$picture" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
        echo "FAILED: scripts/manual-pictures.sh made no PNG $name" >&2
        status=1
    fi
    if [ -z "$(git -C "$source_dir" ls-files -- "docs/manual/pictures/$name")" ]; then
        echo "FAILED: docs/manual/pictures/$name is not committed" >&2
        status=1
    fi
done <<<"$named"
exit "$status"
