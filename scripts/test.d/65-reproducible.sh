# Sourced by scripts/test.sh: scripts/package.sh in two fresh clones of the
# last commit, at different paths, checked out at different times and with
# different umasks, packaged in different time zones at the same time, must
# give dist/ folders of the same bytes.
require_packages git

reproducible_packages() {
    local top=$PWD/build/reproducible
    rm -rf "$top"
    mkdir -p "$top/first" "$top/second/at/another/depth"
    local first=$top/first/tolvdmi second=$top/second/at/another/depth/TolvDmi-clone
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
        echo "== reproducible: note: the clones are of the last commit, without this tree's changes"
    fi
    git clone -q "$PWD" "$first"
    (umask 0002 && git clone -q "$PWD" "$second")
    # The second checkout as if made years earlier.
    find "$second" -path "$second/.git" -prune -o -exec touch -h -d "2001-02-03 04:05:06" {} +

    echo "== reproducible: packaging both clones"
    local first_status=0 second_status=0
    (cd "$first" && TZ=UTC TOLVDMI_JOBS=3 bash scripts/package.sh >"$top/first.log" 2>&1) &
    local first_job=$!
    (cd "$second" && TZ=Pacific/Kiritimati TOLVDMI_JOBS=3 bash scripts/package.sh >"$top/second.log" 2>&1) &
    local second_job=$!
    wait "$first_job" || first_status=$?
    wait "$second_job" || second_status=$?
    if [ $first_status -ne 0 ] || [ $second_status -ne 0 ]; then
        tail -n 30 "$top/first.log" "$top/second.log"
        return 1
    fi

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
    rm -rf "$top"
}
reproducible_packages
