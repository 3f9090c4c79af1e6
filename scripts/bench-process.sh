#!/usr/bin/env bash
# Counts the released Linux tool's whole process in instructions (valgrind's
# callgrind, the dynamic loader's included) against dmidecode's, on the real
# captured tables and on the sample windows, and prints the ratios against
# their goals (bench/process.py says how each is run). The tool is the tar's
# bin/tolvdmi from dist/, made by scripts/package.sh unless dist/ holds this
# tree's packages already. scripts/bench.sh runs it after the benchmark
# suite; it runs on its own as well.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/deps.sh
source scripts/lib/dist.sh
source scripts/lib/real_fixtures.sh

require_packages --for "counting the tool's process against dmidecode" valgrind dmidecode python3 tar gzip

dist_of_this_tree bench
version=$(tolvdmi_version)
package=tolvdmi-$version-linux-$(uname -m)
work=build/bench-process
rm -rf "$work"
mkdir -p "$work"
tar -C "$work" -xzf "dist/$package.tar.gz"
/usr/bin/python3 -B bench/process.py "$work/$package/bin/tolvdmi" "$(tolvdmi_real_fixtures)" samples
