#!/usr/bin/env bash
# Builds the OBJ reader fuzzer (clang, libFuzzer, ASan, UBSan) in fuzz-build/
# and runs it for the given number of seconds (default 60) on a copy of the
# seed corpus. Exits non-zero when the fuzzer finds a crash, a leak, a time-out
# or a broken invariant; the reproducer is left in the run folder printed at
# the end.
#
#   scripts/fuzz.sh [seconds]
#   FUZZ_JOBS=4 scripts/fuzz.sh 300     # several fuzzing processes
#   FUZZ_KEEP=1 ...                     # keep the run folder also on success
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds]" >&2
  exit 2
fi
jobs="${FUZZ_JOBS:-1}"

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-fuzz-build}"
[[ "$build" = /* ]] || build="$repo/$build"
cd "$repo"

# -O1 -g without NDEBUG: assertions of the core stay active while fuzzing.
cmake -S . -B "$build" \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="${FUZZ_CXXFLAGS:-}" \
  -DVEDU_FUZZ=ON -DVEDU_SANITIZE=ON >/dev/null
cmake --build "$build" --target obj_fuzz -j "$(nproc)"

work="$(mktemp -d "${TMPDIR:-/tmp}/vedu-fuzz.XXXXXX")"
mkdir -p "$work/corpus" "$work/artifacts"
cp "$repo"/tests/fuzz/corpus/* "$work/corpus/"

# Tokens of the format, to get past the keyword comparisons quickly.
cat > "$work/obj.dict" <<'DICT'
"v "
"vt "
"vn "
"f "
"#"
"/"
"//"
"\x0a"
"\x0d\x0a"
"\x09"
"-"
"+"
"e-"
"nan"
"inf"
"0x"
"2147483647"
"4294967297"
"-2147483648"
"1e400"
DICT

echo "fuzzing for ${seconds}s in $work"
status=0
args=(-max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=4096
      -dict="$work/obj.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  args+=(-fork="$jobs" -ignore_crashes=0)
fi
"$build/tests/fuzz/obj_fuzz" "${args[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1 || status=$?
tail -n 25 "$work/fuzz.log"

if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  echo
  echo "FUZZER FOUND A PROBLEM (exit status $status):"
  grep -E 'invariant violated|ERROR:|SUMMARY:|runtime error' "$work/fuzz.log" | head -n 20 || true
  echo "reproducers:"
  ls -l "$work/artifacts"
  echo "log: $work/fuzz.log"
  echo "re-run one with: $build/tests/fuzz/obj_fuzz <file>"
  [ "$status" -ne 0 ] || status=1
  exit "$status"
fi
echo "no crash in ${seconds}s; corpus grew to $(ls "$work/corpus" | wc -l) inputs"
if [ -z "${FUZZ_KEEP:-}" ]; then rm -rf "$work"; else echo "kept $work"; fi
