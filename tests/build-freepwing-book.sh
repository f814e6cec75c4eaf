#!/bin/sh
# Builds the FreePWING book of a fixture folder (its Makefile, its parser and
# its sources) and installs that book into OUTDIR: OUTDIR/catalogs and the
# subbook folders beside it.
# Usage: build-freepwing-book.sh FIXTURE_DIR OUTDIR
set -eu

if [ $# -ne 2 ]; then
    echo "usage: $0 FIXTURE_DIR OUTDIR" >&2
    exit 2
fi
fixture=$(cd "$1" && pwd)
outdir=$2

if ! command -v fpwmake >/dev/null 2>&1; then
    echo "$0: fpwmake not found: install the freepwing package (scripts/bootstrap does)" >&2
    exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/fpwbook-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$fixture/." "$scratch/"

if ! (cd "$scratch" && fpwmake install INSTALLDIR="$scratch/installed") >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    echo "$0: FreePWING failed to build the book of $fixture" >&2
    exit 1
fi

# FreePWING installs one book, in a folder named after it.
set -- "$scratch"/installed/*/
if [ $# -ne 1 ] || [ ! -f "$1/catalogs" ]; then
    cat "$scratch/log" >&2
    echo "$0: FreePWING did not install one book with its catalogs" >&2
    exit 1
fi

mkdir -p "$outdir"
cp -R "$1." "$outdir/"
