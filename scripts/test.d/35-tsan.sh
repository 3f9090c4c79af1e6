# Sourced by scripts/test.sh: every test again under ThreadSanitizer, among
# them the queries on eight threads at once.
run_preset native-tsan
