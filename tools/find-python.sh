#!/bin/sh
# Prints the path of a working CPython of the given minor version (e.g. 3.12):
# the one on PATH if it runs, otherwise the newest one that pyenv installed.
version="$1"
if python"$version" -c '' 2>/dev/null; then
    command -v python"$version"
    exit 0
fi
root=$(pyenv root 2>/dev/null) || exit 1
ls -d "$root"/versions/"$version".*/bin/python"$version" 2>/dev/null | sort -V | tail -n 1
