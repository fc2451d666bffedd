# Sourced by the scripts that compare two builds' output (wine-compare.sh,
# arm64-compare.sh). same WHAT FILE_A FILE_B: says "same: WHAT", or
# "DIFFERENT: WHAT" with the first lines of the difference, and sets fail=1.
# It counts the comparisons in `compared` and always returns 0, so a script
# under set -e goes on to the next comparison and ends with exit $fail.
fail=0
compared=0
same() {
    compared=$((compared + 1))
    if cmp -s "$2" "$3"; then
        echo "same: $1"
    else
        echo "DIFFERENT: $1" >&2
        diff "$2" "$3" | head -20 >&2 || true
        fail=1
    fi
}
