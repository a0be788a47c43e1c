#!/usr/bin/env bash
# The README's and the manual's commands do what the pages say, so that a page
# never tells a newcomer a command that fails:
#   - ./run.sh --help and ./test.sh --help print their use and exit 0 without
#     setting anything up (no program but the shell is on their PATH);
#   - each program of docs/manual/tools.md's table prints its use with --help,
#     naming every argument and option the table gives it, has its manual
#     page in packaging/, and, but the editor, links no toolkit;
#   - the git set-up lines of docs/manual/git.md, run as written in a scratch
#     repository holding a levels file of the sample game, make `git diff`
#     of a changed level show its text form;
#   - installing.md's counts of the builds' steps are those of the builds.
#   manual_commands_test.sh <build folder> <source folder>
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fault() { echo "FAILED: $*" >&2; status=1; }

# ---- the two commands' help ---------------------------------------------------------
for command in run.sh test.sh; do
    if ! env -i PATH=/nonexistent /bin/bash "$source_dir/$command" --help >"$work/help.out" 2>&1; then
        fault "./$command --help exited with a fault: $(cat "$work/help.out")"
    elif ! grep -q "^usage: ./$command" "$work/help.out"; then
        fault "./$command --help printed no use: $(cat "$work/help.out")"
    fi
done

# ---- the tools' table ----------------------------------------------------------------
programs=()
while IFS= read -r form; do
    program=${form%% *}
    programs+=("$program")
    if [ "$program" = TarnLevelEditor ]; then path=$build/TarnLevelEditor; else path=$build/tools/$program; fi
    [ -x "$path" ] || { fault "docs/manual/tools.md names $program, which the build did not make"; continue; }
    if ! env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$path" --help >"$work/help.out" 2>&1; then
        fault "$program --help exited with a fault"
        continue
    fi
    grep -q "^usage: $program" "$work/help.out" || fault "$program --help printed no use"
    # Every <argument>, --option and word the table writes for it is in its use.
    args=${form#"$program"}
    while IFS= read -r arg; do
        [ -n "$arg" ] || continue
        grep -qF -- "$arg" "$work/help.out" ||
            fault "docs/manual/tools.md gives $program \"$arg\", which its --help does not name"
    done < <(grep -oE '<[^>]+>|--[a-z-]+|%[A-Z]|\b[a-z]{3,}\b' <<<"$args" | grep -v '^<' | sort -u; grep -oE '<[^>]+>' <<<"$args")
    # git's placeholders, which a designer copies from the use, stand on one line as the table writes them.
    while IFS= read -r run; do
        grep -qF -- "$run" "$work/help.out" ||
            fault "$program --help does not write \"$run\" on one line, as docs/manual/tools.md does"
    done < <(grep -oE '%[A-Z]( %[A-Z])+' <<<"$args")
    [ -f "$source_dir/packaging/$program.1" ] || fault "$program has no manual page in packaging/"
    if [ "$program" != TarnLevelEditor ] && ldd "$path" | grep -q 'Qt6'; then
        fault "docs/manual/tools.md says $program links no toolkit, but it links Qt"
    fi
done < <(grep -oE '^\| `[^`]+`(, `[^`]+`)?' "$source_dir/docs/manual/tools.md" | grep -oE '`[^`]+`' | tr -d '`')
((${#programs[@]} >= 5)) || fault "docs/manual/tools.md's table names ${#programs[@]} programs"

# ---- the git set-up lines ------------------------------------------------------------
repo=$work/repo
mkdir -p "$repo"
env HOME="$work/home" XDG_DATA_HOME="$work/home/data" "$build/tools/TarnSampleGame" "$work/game" >/dev/null 2>&1 ||
    fault "TarnSampleGame could not write the sample game"
levels=$(find "$work/game" -name 'Sample Adventure.tnhlevels' -type d | head -n 1)
if [ -n "$levels" ]; then
    cp -a "$levels" "$repo/"
    export PATH="$build/tools:$PATH" GIT_CONFIG_NOSYSTEM=1 HOME="$work/home"
    git -C "$repo" init -q
    git -C "$repo" config user.name "A Designer"
    git -C "$repo" config user.email designer@example.org
    # The page's lines, as written: the .gitattributes lines (those that set
    # attributes; the others are for .gitignore) and the git config commands.
    sed -n 's/^    \(\*\*\/.*=.*\)$/\1/p' "$source_dir/docs/manual/git.md" >"$repo/.gitattributes"
    sed -n 's/^    \(\*\*\/[^=]*\)$/\1/p' "$source_dir/docs/manual/git.md" >"$repo/.gitignore"
    [ -s "$repo/.gitattributes" ] || fault "docs/manual/git.md has no .gitattributes lines"
    grep -E '^    git config ' "$source_dir/docs/manual/git.md" | sed 's/^    //' >"$work/config.sh"
    [ -s "$work/config.sh" ] || fault "docs/manual/git.md has no git config lines"
    (cd "$repo" && bash -e "$work/config.sh") || fault "docs/manual/git.md's git config lines failed"
    git -C "$repo" add -A && git -C "$repo" commit -qm "the sample's levels"
    # Garden Path becomes the other level of the file: a level changed.
    cp "$repo/Sample Adventure.tnhlevels/Garden Shed.plist" "$repo/Sample Adventure.tnhlevels/Garden Path.plist"
    git -C "$repo" diff >"$work/diff.txt" 2>&1 || fault "git diff failed: $(cat "$work/diff.txt")"
    grep -q '^+Midground at 3,5 to 8,5: piece 10 of the set "Garden Bricks"; 11 12 10 11 12$' "$work/diff.txt" ||
        { cat "$work/diff.txt" >&2; fault "git diff of a changed level does not show its text form"; }
fi

# ---- the build's figures ------------------------------------------------------------
# installing.md gives the Release build's steps ("close to N") and the test
# build's ("about N"): each within a tenth of what ninja has to run, the
# Release build configured here as ./run.sh configures it, the test build the
# one this test runs in.
page="$source_dir/docs/manual/installing.md"
said() { grep -o "$1 [0-9]* steps" "$page" | grep -o '[0-9]*' | head -1; }
near() { [ -n "$1" ] && [ $((($1 - $2) * 10)) -le "$2" ] && [ $((($2 - $1) * 10)) -le "$2" ]; }
release_said=$(said "close to")
if cmake -S "$source_dir" -B "$work/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF \
    -DTARN_BENCH=OFF >"$work/configure.out" 2>&1; then
    release_steps=$(ninja -C "$work/release" -t commands | wc -l)
    near "$release_said" "$release_steps" ||
        fault "installing.md gives the Release build close to ${release_said:-no} steps; it has $release_steps"
else
    fault "the Release build did not configure: $(cat "$work/configure.out")"
fi
test_said=$(said "about")
test_steps=$(ninja -C "$build" -t commands | wc -l)
near "$test_said" "$test_steps" ||
    fault "installing.md gives the test build about ${test_said:-no} steps; it has $test_steps"
exit "$status"
