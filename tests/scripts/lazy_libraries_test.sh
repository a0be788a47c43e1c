#!/usr/bin/env bash
# The editor program needs none of the libraries that only rare features use:
# poppler (PDF pages), ImageMagick (Mac pictures) and espeak-ng (speech) are
# loaded when a picture or a text first needs them, so a start does not load
# them. Neither the program nor anything it loads at start names them; the
# readers' module does (which shows the names looked for are right).
#   lazy_libraries_test.sh EDITOR READERS_MODULE
set -euo pipefail
editor=$1 module=$2
rare='libpoppler|libMagick|libespeak'
fail=0
needed=$(readelf -d "$editor" | grep NEEDED || true)
if grep -E "$rare" <<<"$needed"; then
    echo "FAIL: $editor names the libraries above" >&2
    fail=1
fi
loaded=$(ldd "$editor")
if grep -E "$rare" <<<"$loaded"; then
    echo "FAIL: $editor loads the libraries above at start" >&2
    fail=1
fi
for lib in libpoppler-qt6 libMagick++; do
    readelf -d "$module" | grep NEEDED | grep -q "\[$lib" ||
        { echo "FAIL: the readers' module $module does not name $lib" >&2; fail=1; }
done
echo "$editor: $(wc -l <<<"$loaded") libraries at start"
exit $fail
