# Shared by the suites that take the packages of scripts/package.sh.
#
#   dist_of_this_tree NAME
#       Leaves in dist/ the packages of this tree: those there already when
#       they were made from it (by an earlier suite of the run, 60-package:
#       after the last change of any committed file, with the times of the
#       last commit), which "== NAME: ..." then says; else, as when the suite
#       runs alone, made here first by scripts/package.sh, which it says
#       before it starts.

source "$(dirname "${BASH_SOURCE[0]}")/version.sh"

# _dist_current: true when dist/ holds packages of this tree, whole (the
# test kit is among the last, SHA256SUMS the last of all).
_dist_current() {
    local version epoch
    version=$(tolvdmi_version)
    epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
    [ -f dist/SHA256SUMS ] && [ -f "dist/tolvdmi-$version-testkit.zip" ] || return 1
    [ -z "$(git ls-files -z | xargs -0 sh -c 'find "$@" -newer dist/SHA256SUMS -print' find)" ] ||
        return 1
    python3 - "dist/tolvdmi-$version-testkit.zip" "$epoch" <<'PY'
import sys, time, zipfile
epoch = int(sys.argv[2])
first = zipfile.ZipFile(sys.argv[1]).infolist()[0]
sys.exit(first.date_time != time.gmtime(epoch - epoch % 2)[:6])
PY
}

dist_of_this_tree() {
    if _dist_current; then
        echo "== $1: the packages of dist/, made from this tree"
    else
        echo "== $1: dist/ holds no packages of this tree (60-package makes them in a full run):" \
            "making them first with scripts/package.sh"
        bash scripts/package.sh
    fi
}
