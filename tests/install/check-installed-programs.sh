#!/bin/bash
# The installed programs at work, wherever they were installed:
#
#   check-installed-programs.sh PREFIX
#
# ebquery answers --version and looks a word up in the installed sample
# dictionary; the viewer, started offscreen with an empty user folder,
# draws itself, keeps its settings in the user's configuration folder and
# has registered the installed sample dictionary (its first start).
set -u -o pipefail
prefix=$1
dictionary=$prefix/share/varnelwick-eb/dictionary
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

"$prefix/bin/ebquery" --version | grep -qE '^ebquery [0-9]' || fail "ebquery --version"
lookup=$("$prefix/bin/ebquery" lookup "$dictionary" 食べました) || fail "ebquery lookup exits $?"
grep -q '^〔動〕to eat' <<<"$lookup" || fail "ebquery lookup did not find 食べる: $lookup"

home=$work/home
mkdir -m 700 -p "$home"
HOME=$home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home QT_QPA_PLATFORM=offscreen \
    timeout 60 "$prefix/bin/VarnelwickEBPlayer" --screenshot "$home/viewer.png" >"$work/viewer.log" 2>&1 ||
    { cat "$work/viewer.log" >&2; fail "the installed viewer's first start"; }
[ -s "$home/viewer.png" ] || fail "the installed viewer drew no picture"
options="$home/config/Varnelwick EB Player/options.ini"
if [ -f "$options" ]; then
    iconv -f CP932 -t UTF-8 "$options" | tr -d '\r' | grep -qx "RootDirectory=$dictionary/" ||
        fail "the installed viewer did not register the sample dictionary $dictionary"
else
    fail "the installed viewer kept no options.ini in the user's configuration folder"
fi
exit $((failures != 0))
