# Sourced by scripts/test.sh: the window fuzzer for one minute.
bash scripts/fuzz.sh 60
