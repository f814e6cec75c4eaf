#!/bin/sh
# Builds the FreePWING test book with external characters and installs it
# into OUTDIR: OUTDIR/catalogs, OUTDIR/gtest/data/honmon and the half- and
# full-width fonts OUTDIR/gtest/gaiji/gai16h and gai16f.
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

scratch=$(mktemp -d "${TMPDIR:-/tmp}/fpwgaiji-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cp -R "$source_dir/Makefile" "$source_dir/fpwgaiji" "$source_dir/gaiji.txt" \
   "$source_dir/halfchars.txt" "$source_dir/fullchars.txt" \
   "$source_dir/catalogs-utf8.txt" "$source_dir/bitmaps" "$scratch/"

if ! (cd "$scratch" && fpwmake install INSTALLDIR="$scratch/installed") >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    echo "$0: FreePWING failed to build the gaiji test book" >&2
    exit 1
fi

book="$scratch/installed/gtest"
for file in catalogs gtest/data/honmon gtest/gaiji/gai16h gtest/gaiji/gai16f; do
    if [ ! -f "$book/$file" ]; then
        cat "$scratch/log" >&2
        echo "$0: FreePWING did not produce $file" >&2
        exit 1
    fi
done

mkdir -p "$outdir"
cp -R "$book/." "$outdir/"
