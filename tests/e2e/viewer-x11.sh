#!/bin/bash
# The viewer as users run it: the real program on a real X server (Xvfb,
# the xcb platform), driven from outside with xdotool and xclip.
#
#   viewer-x11.sh PLAYER BOOK_DIR
#
# Checks that --popup answers 2 while no viewer runs (also without a
# display). Starts the viewer with a fresh settings folder, BOOK_DIR scanned
# and a word looked up, then checks that a second start ends at once, that a
# start taking a picture runs beside it, that a word selected in another X
# client pops up at the pointer, that --popup answers over the socket (found:
# exit 0 and the rows; not found: exit 1), and that SIGTERM saves the options
# (naming the book) and the bookmarks, the start-up lookup among them. Every
# wait has a time limit and every process started here is ended on the way
# out, also after a failure.
set -u -o pipefail
player=$1
book_dir=$(cd "$2" && pwd)
book_title='サンプル和英辞典'
popup_name="^Varnelwick EB Player - ${book_title}\$"

work=$(mktemp -d)
started=()  # pids, ended in reverse order on exit
viewer=''

cleanup() {
    local i
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[i]}" 2>/dev/null; done
    # A process stuck in a dialog may not end on SIGTERM.
    for ((i = ${#started[@]} - 1; i >= 0; i--)); do
        within 3 ended "${started[i]}" || kill -KILL "${started[i]}" 2>/dev/null
        wait "${started[i]}" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/viewer.log" ]; then
        echo "--- the viewer's output:" >&2
        cat "$work/viewer.log" >&2
    fi
    exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

running() { kill -0 "$1" 2>/dev/null; }

# Sets `found` to the first visible window whose name matches $1. A window
# that goes away while xdotool looks makes it fail; the callers retry.
find_window() {
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ]
}
ended() { ! running "$1"; }

# The viewer's socket lives in the user's runtime folder when there is one,
# whatever the environment says; a viewer the user runs there would answer
# this test's requests.
runtime="/run/user/$(id -u)"
if [ -O "$runtime" ] && [ -S "$runtime/Varnelwick EB Player-$(id -u)" ]; then
    echo "SKIP: a viewer of this user is running ($runtime)"
    exit 77
fi

mkdir -m 700 "$work/config" "$work/cache" "$work/runtime" "$work/tmp" "$work/settings"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export TMPDIR="$work/tmp" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
unset LC_ALL WAYLAND_DISPLAY

# Before any viewer runs, and without a display, --popup still answers.
env -u DISPLAY timeout -k 2 5 "$player" --popup 'たべる' >/dev/null 2>&1
status=$?
[ "$status" -eq 2 ] || fail "--popup without a viewer and without a display ended with $status, not 2"

# Xvfb picks a free display and writes its number once it takes clients.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
started+=($!)
has_display() { grep -q '^[0-9][0-9]*$' "$work/display"; }
within 10 has_display || fail "Xvfb gave no display: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n 1 "$work/display")"

"$player" --settings-dir "$work/settings" --scan "$book_dir" --lookup '食べる' >"$work/viewer.log" 2>&1 &
viewer=$!
started+=("$viewer")
within 10 find_window '^Varnelwick EB Player' || fail "the main window did not appear"

# A second start hands over to the first and ends at once.
timeout -k 2 5 "$player" --settings-dir "$work/settings" >>"$work/viewer.log" 2>&1
second=$?
[ "$second" -eq 0 ] || fail "a second start ended with $second"
running "$viewer" || fail "the first viewer ended when the second started"

# A start that takes a picture runs beside the first one and ends.
mkdir "$work/picture"
timeout -k 2 10 "$player" --settings-dir "$work/picture" --scan "$book_dir" --screenshot "$work/viewer.png" \
    >>"$work/viewer.log" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "--screenshot ended with $status"
[ "$(head -c 8 "$work/viewer.png" 2>/dev/null | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "--screenshot wrote no PNG file"
running "$viewer" || fail "the first viewer ended when a picture was taken"
# No one answers a message box there: its text goes to stderr, exit 1.
message=$(timeout -k 2 10 "$player" --settings-dir "$work/picture" --lookup 'たべる' --book '無い辞典' \
    --screenshot "$work/viewer.png" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "--screenshot with a missing book ended with $status, not 1"
grep -qF '無い辞典が見つかりません' <<<"$message" || fail "--screenshot with a missing book said '$message'"

# A selection in another program: a word that is not in the book leaves the
# pop-up window hidden, one that is shows it near the pointer.
popup_shown() { find_window "$popup_name"; }
select_text() {
    printf '%s' "$1" | xclip -quiet -selection primary >/dev/null 2>&1 &
    started+=($!)
}
xdotool mousemove 300 200 || fail "xdotool cannot move the pointer"
select_text 'zzz'
sleep 1
popup_shown && fail "a word that is not in the book popped up"
select_text 'こんにちは'
within 5 popup_shown || fail "the selected word did not pop up"
popup=$found
eval "$(xdotool getwindowgeometry --shell "$popup")"
[ "$X" -ge 300 ] && [ "$X" -le 340 ] && [ "$Y" -ge 200 ] && [ "$Y" -le 260 ] ||
    fail "the pop-up window is at $X,$Y, not at the pointer (300,200)"

# --popup asks the running viewer and prints the pop-up's candidate rows.
rows=$(timeout -k 2 10 "$player" --popup 'たべる' --rect 500,400,320,240 2>>"$work/viewer.log")
status=$?
[ "$status" -eq 0 ] || fail "--popup たべる ended with $status"
[ "$rows" = "${book_title}	たべる【食べる】" ] || fail "--popup たべる printed '$rows'"
eval "$(xdotool getwindowgeometry --shell "$popup")"
[ "$X,$Y,$WIDTH,$HEIGHT" = "500,400,320,240" ] || fail "--rect put the pop-up window at $X,$Y,$WIDTH,$HEIGHT"
rows=$(timeout -k 2 10 "$player" --popup 'zzz' 2>>"$work/viewer.log")
status=$?
[ "$status" -eq 1 ] || fail "--popup zzz ended with $status"
[ -z "$rows" ] || fail "--popup zzz printed '$rows'"
# A book that is not there: the viewer shows its message, and the caller
# gets its answer without waiting for anyone to close it.
timeout -k 2 10 "$player" --popup 'たべる' --book '無い辞典' >/dev/null 2>>"$work/viewer.log"
status=$?
[ "$status" -eq 1 ] || fail "--popup for a missing book ended with $status, not 1"
within 5 find_window '^ｴﾗｰ$' || fail "no message for the missing book"
running "$viewer" || fail "the viewer ended during the pop-up requests"

# SIGTERM closes the main window as its close button does.
kill -TERM "$viewer"
within 10 ended "$viewer" || fail "the viewer did not end within 10 s of SIGTERM"
wait "$viewer"
status=$?
[ "$status" -eq 0 ] || fail "the viewer ended with $status after SIGTERM"
for file in options.ini bookmarks.ini; do
    [ -s "$work/settings/$file" ] || fail "$file was not written"
done
options=$(iconv -f CP932 -t UTF-8 "$work/settings/options.ini" | tr -d '\r') || fail "options.ini is not CP932 text"
grep -qxF "Name=${book_title}" <<<"$options" || fail "options.ini does not name ${book_title}"
grep -qxF "RootDirectory=${book_dir}/" <<<"$options" || fail "options.ini does not hold the book's folder"
# The start-up lookup (--lookup) went into the lookup history.
bookmarks=$(iconv -f CP932 -t UTF-8 "$work/settings/bookmarks.ini" | tr -d '\r') || fail "bookmarks.ini is not CP932 text"
grep -qxF "LookUpText=食べる" <<<"$bookmarks" || fail "the start-up lookup of 食べる is not in the history"
echo "PASS"
