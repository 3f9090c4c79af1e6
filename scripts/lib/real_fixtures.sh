# Shared by the scripts: where the real captured tables of other machines lie.
# They are never part of the project: ../shared/fixtures/real beside the
# checkout, the folder the CMake build names too (TOLVDMI_REAL_FIXTURES in
# CMakeLists.txt). Absent on most machines; whoever uses it says so and skips.

# tolvdmi_real_fixtures: prints that folder's path, whether or not it exists.
tolvdmi_real_fixtures() {
    local top
    top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    echo "$(dirname "$top")/shared/fixtures/real"
}
