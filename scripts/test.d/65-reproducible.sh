# Sourced by scripts/test.sh: scripts/package.sh in two fresh clones of the
# last commit, at different paths, checked out at different times and with
# different umasks (022, and 077, under which every checked-out file is its
# owner's alone, so that a mode the packaging does not set itself shows),
# packaged in different time zones, must give dist/ folders of the same
# bytes: the symbol store, the Linux debug archive and the dbgsym packages
# too. Those symbols are then taken as a debugger takes them
# (tests/package/check_symbols.py): every PE file's CodeView record and PDB,
# the store's layout, every export and entry point resolved by
# llvm-symbolizer to its function in a source file named by its path in the
# repository, from the PE file and its PDB alone or from the ELF file and its
# debug file by build-id.
require_packages git llvm binutils python3
source scripts/lib/version.sh

reproducible_packages() {
    local top=$PWD/build/reproducible
    rm -rf "$top"
    mkdir -p "$top/first" "$top/second/at/another/depth"
    local first=$top/first/tolvdmi second=$top/second/at/another/depth/TolvDmi-clone
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
        echo "== reproducible: note: the clones are of the last commit, without this tree's changes"
    fi
    local commit
    commit=$(git rev-parse HEAD)
    (umask 022 && git clone -q --no-checkout "$PWD" "$first" &&
        git -C "$first" checkout -q --detach "$commit")
    (umask 077 && git clone -q --no-checkout "$PWD" "$second" &&
        git -C "$second" checkout -q --detach "$commit")
    # The second checkout as if made years earlier.
    find "$second" -path "$second/.git" -prune -o -exec touch -h -d "2001-02-03 04:05:06" {} +

    # One after the other, so that anything that keeps the time of the build
    # differs between the two.
    echo "== reproducible: packaging both clones"
    (cd "$first" && TZ=UTC bash scripts/package.sh >"$top/first.log" 2>&1) || {
        tail -n 30 "$top/first.log"
        return 1
    }
    (cd "$second" && TZ=Pacific/Kiritimati bash scripts/package.sh >"$top/second.log" 2>&1) || {
        tail -n 30 "$top/second.log"
        return 1
    }

    local names_first names_second
    names_first=$(cd "$first/dist" && ls)
    names_second=$(cd "$second/dist" && ls)
    if [ "$names_first" != "$names_second" ]; then
        echo "dist/ differs: [$names_first] and [$names_second]"
        return 1
    fi
    local name faults=0
    for name in $names_first; do
        if ! cmp -s "$first/dist/$name" "$second/dist/$name"; then
            echo "== reproducible: $name differs between $first and $second"
            faults=1
        fi
    done
    [ $faults -eq 0 ] || return 1
    echo "== reproducible: the same bytes from both clones: $(echo $names_first)"
    echo "== reproducible: the symbols, as a debugger takes them"
    (cd "$first" && python3 tests/package/check_symbols.py dist "$(tolvdmi_version)" "$first") || return 1
    rm -rf "$top"
}
reproducible_packages
