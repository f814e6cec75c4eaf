#!/bin/sh
# Builds the tiny FreePWING test book and installs it into OUTDIR:
#   OUTDIR/catalogs, OUTDIR/test/data/honmon (and an empty OUTDIR/test/gaiji).
# Usage: build-book.sh OUTDIR
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUTDIR" >&2
    exit 2
fi
outdir=$1
source_dir=$(cd "$(dirname "$0")" && pwd)

if ! command -v fpwmake >/dev/null 2>&1; then
    echo "$0: fpwmake not found: install the freepwing package (scripts/bootstrap does)" >&2
    exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/fpwbook-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cp "$source_dir/Makefile" "$source_dir/fpwtest" "$source_dir/test.txt" \
   "$source_dir/catalogs-utf8.txt" "$scratch/"

if ! (cd "$scratch" && fpwmake install INSTALLDIR="$scratch/installed") >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    echo "$0: FreePWING failed to build the test book" >&2
    exit 1
fi

book="$scratch/installed/test"
if [ ! -f "$book/catalogs" ] || [ ! -f "$book/test/data/honmon" ]; then
    cat "$scratch/log" >&2
    echo "$0: FreePWING did not produce catalogs and test/data/honmon" >&2
    exit 1
fi

mkdir -p "$outdir"
cp -R "$book/." "$outdir/"
