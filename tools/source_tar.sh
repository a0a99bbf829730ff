#!/bin/sh
# The source tree as a tar stream on standard output, for make package:
# in a git checkout, the files git tracks (as they stand in the work tree);
# in a tree without git (a release tarball), every file but what .gitignore
# names. The arguments are directories to leave out as well (the build's).
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
if [ "$(git rev-parse --is-inside-work-tree 2>/dev/null)" = true ] && [ -z "$(git rev-parse --show-prefix)" ]; then
  git ls-files -z --cached | tar -c --null -T - --ignore-failed-read -f -
  exit
fi
# Each directory given becomes an exclusion, relative to the top.
n=$#
set -- "$@" --anchored --exclude=./.git
while [ "$n" -gt 0 ]; do
  dir=${1#"$top"/}
  shift
  set -- "$@" --exclude="./${dir#./}"
  n=$((n - 1))
done
# .gitignore's patterns as tar's: "/x" anchored at the top, "x" anywhere,
# a trailing "/" dropped.
while IFS= read -r pattern; do
  case $pattern in
    '' | '#'*) ;;
    /*) pattern=${pattern%/}; set -- "$@" --anchored --exclude=".$pattern" ;;
    *) pattern=${pattern%/}; set -- "$@" --no-anchored --exclude="$pattern" ;;
  esac
done <.gitignore
exec tar -c "$@" -f - .
