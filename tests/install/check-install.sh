#!/bin/bash
# The install rules as a user meets them: installs the build into a
# temporary DESTDIR under the prefix /usr and checks
#
#   - that exactly the expected files are installed, the icons at their sizes;
#   - the desktop entries (desktop-file-validate) and the AppStream metainfo
#     (appstreamcli validate, where it is installed);
#   - every manual page renders without a warning and names every option its
#     program's --help (and every ebquery command's help) lists;
#   - the bash completion of ebquery completes commands, options and methods;
#   - the installed programs at work (check-installed-programs.sh), the
#     viewer's settings never beside the program, which root may write to.
#
#   check-install.sh BUILD_DIR
set -u -o pipefail
# The programs' English help is what the manual pages are checked against.
export LC_ALL=C.UTF-8
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
usr=$root/usr
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# --- every file where it belongs, and nothing else
sizes="16 22 24 32 48 64 128 256"
{
    printf '%s\n' bin/VarnelwickEBPlayer bin/VarnelwickEBCompressor bin/ebquery \
        share/applications/org.varnelwick.EBPlayer.desktop share/applications/org.varnelwick.EBCompressor.desktop \
        share/metainfo/org.varnelwick.EBPlayer.metainfo.xml \
        share/icons/hicolor/scalable/apps/varnelwick-eb.svg \
        share/man/man1/ebquery.1.gz share/man/man1/VarnelwickEBPlayer.1.gz share/man/man1/VarnelwickEBCompressor.1.gz \
        share/bash-completion/completions/ebquery
    for size in $sizes; do echo "share/icons/hicolor/${size}x${size}/apps/varnelwick-eb.png"; done
    # The sample dictionary as the build made it.
    (cd "$build/dictionary" && find . -type f | sed 's|^\./|share/varnelwick-eb/dictionary/|')
} | sort >"$work/expected"
(cd "$usr" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed"
diff -u "$work/expected" "$work/installed" || fail "the installed files differ from the expected ones (- expected, + installed)"
diff -r "$build/dictionary" "$usr/share/varnelwick-eb/dictionary" || fail "the installed sample dictionary differs from the built one"
ls -d "$root"/* | grep -qv "^$usr\$" && fail "files outside the prefix: $(ls "$root")"
for program in VarnelwickEBPlayer VarnelwickEBCompressor ebquery; do
    [ -x "$usr/bin/$program" ] || fail "bin/$program is not executable"
done

# A PNG's width and height are the two big-endian words at bytes 16 to 23.
for size in $sizes; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/varnelwick-eb.png
    read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
        awk '{print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8}')
    [ "$width $height" = "$size $size" ] || fail "the ${size}x${size} icon is ${width}x${height}"
done

# --- desktop entries and metainfo
for entry in "$usr"/share/applications/*.desktop; do
    desktop-file-validate "$entry" || fail "desktop-file-validate $(basename "$entry")"
done
grep -qx 'Categories=Office;Dictionary;' "$usr/share/applications/org.varnelwick.EBPlayer.desktop" ||
    fail "the viewer's entry is not in Office;Dictionary;"
for entry in "$usr"/share/applications/*.desktop; do
    grep -q '^Name\[ja\]=' "$entry" || fail "$(basename "$entry") has no Japanese name"
    grep -q '^MimeType' "$entry" && fail "$(basename "$entry") claims file types"
done
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$usr/share/metainfo/org.varnelwick.EBPlayer.metainfo.xml" >"$work/appstream.log" 2>&1 ||
        { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
    grep -qE '@[A-Z_]+@' "$usr/share/metainfo/org.varnelwick.EBPlayer.metainfo.xml" && fail "the metainfo holds an unconfigured @VARIABLE@"
fi

# --- manual pages: no warnings, every option of the program's help
page_text() { MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$1.1.gz" 2>"$work/man.err" | col -bx; }
options_of() { grep -oE -- '(^|[ ,[(|])--?[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*' | sort -u; }
check_page() {
    local page=$1 help=$2 text option
    text=$(page_text "$page")
    [ -s "$work/man.err" ] && { cat "$work/man.err" >&2; fail "man $page warns"; }
    grep -qE '@[A-Z_]+@' <<<"$text" && fail "man $page holds an unconfigured @VARIABLE@"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS'; do
        grep -q "^$section" <<<"$text" || fail "man $page has no $section section"
    done
    for option in $(options_of <<<"$help"); do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || fail "man $page does not name $option"
    done
}
ebquery=$usr/bin/ebquery
ebquery_help=$("$ebquery" --help)
ebquery_page=$(page_text ebquery)
for command in $(sed -n '/^Commands:/,/^$/p' <<<"$ebquery_help" | awk 'NR > 1 && NF {print $1}'); do
    ebquery_help+=$'\n'$("$ebquery" help "$command")
    grep -qE "^ {7}$command( |\$)" <<<"$ebquery_page" || fail "man ebquery does not describe the command $command"
done
check_page ebquery "$ebquery_help"
check_page VarnelwickEBPlayer "$(QT_QPA_PLATFORM=offscreen "$usr/bin/VarnelwickEBPlayer" --help)"
check_page VarnelwickEBCompressor "$("$usr/bin/VarnelwickEBCompressor" --help)"
for page in ebquery VarnelwickEBPlayer VarnelwickEBCompressor; do
    exits=$(page_text "$page" | sed -n '/^EXIT STATUS/,/^[A-Z]/p')
    grep -qE '^ {7}2 ' <<<"$exits" || fail "man $page does not give exit status 2"
done

# --- bash completion (where bash-completion is installed)
if [ -f /usr/share/bash-completion/bash_completion ]; then
    complete_line() {
        bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            _ebquery ebquery "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"' _ "$usr/share/bash-completion/completions/ebquery" "$@" | sort | tr '\n' ' '
    }
    cases=(
        "lookup |ebquery lo"
        "headword-keyword |ebquery lookup DIR --method head"
        "--no-base-forms --no-compound --no-ending-correction --no-gaiji-map --no-readings |ebquery search DIR --no-"
        "dump |ebquery help du"
    )
    for case in "${cases[@]}"; do
        expected=${case%%|*}
        read -ra line <<<"${case#*|}"
        [ "$(complete_line "${line[@]}")" = "$expected" ] || fail "completing '${case#*|}' gave '$(complete_line "${line[@]}")'"
    done
fi

# --- the installed programs over the installed sample dictionary; the
# viewer must not have written beside itself, though root may write there.
"$(dirname "$0")/check-installed-programs.sh" "$usr" || fail "the installed programs"
ls "$usr/bin" | grep -qv -e '^VarnelwickEBPlayer$' -e '^VarnelwickEBCompressor$' -e '^ebquery$' &&
    fail "the installed viewer wrote beside itself: $(ls "$usr/bin")"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the installed files, entries, manual pages, completion and programs are as they should be"
