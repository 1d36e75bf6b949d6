#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) in fuzz-build/ and
# runs each for the given number of seconds (default 60) on a copy of its
# seed corpus, tests/fuzz/corpus/<corpus>/, with its dictionary
# tests/fuzz/<corpus>.dict when there is one. Exits non-zero when a fuzzer
# finds a crash, a leak, a time-out, a broken invariant, a file read that
# differs from the reading in memory, or an input that asks for too much
# memory (a single allocation over -malloc_limit_mb, the process over
# -rss_limit_mb, or a reading whose heap peak is over its target's bound per
# input byte, tests/fuzz/FuzzSupport.h); the reproducer is left in the run
# folder printed at the end. Inputs go up to 1 MiB.
#
#   scripts/fuzz.sh [seconds]             # every target
#   FUZZ_TARGETS="obj_fuzz" scripts/fuzz.sh 300
#   FUZZ_JOBS=4 scripts/fuzz.sh 300       # several fuzzing processes per target
#   FUZZ_RUNS=10000000 scripts/fuzz.sh    # a number of executions instead of a time
#   FUZZ_KEEP=1 ...                       # keep the run folders also on success
#   FUZZ_BUILD_DIR=/path FUZZ_BUILD_JOBS=4 ...  # where and how wide to build
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds]" >&2
  exit 2
fi
jobs="${FUZZ_JOBS:-1}"

# target:corpus pairs; targets that read the same format share a corpus.
all_targets=(obj_fuzz:obj obj_chunk_fuzz:obj seam_fuzz:obj con_fuzz:con con_chunk_fuzz:con facelist_fuzz:facelist
             texcoords_fuzz:texcoords transform_fuzz:transform cone_fuzz:cone cutedges_fuzz:cutedges
             selection_fuzz:selection image_fuzz:image)
selected=()
for entry in "${all_targets[@]}"; do
  name="${entry%%:*}"
  if [ -z "${FUZZ_TARGETS:-}" ] || [[ " ${FUZZ_TARGETS} " == *" $name "* ]]; then
    selected+=("$entry")
  fi
done
[ ${#selected[@]} -gt 0 ] || { echo "no such fuzz target: ${FUZZ_TARGETS:-}" >&2; exit 2; }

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
names=()
for entry in "${selected[@]}"; do names+=("${entry%%:*}"); done
cmake --build "$build" --target "${names[@]}" -j "${FUZZ_BUILD_JOBS:-$(nproc)}"

status=0
for entry in "${selected[@]}"; do
  name="${entry%%:*}"
  corpus="${entry##*:}"
  work="$(mktemp -d "${TMPDIR:-/tmp}/vedu-$name.XXXXXX")"
  mkdir -p "$work/corpus" "$work/artifacts"
  cp "$repo/tests/fuzz/corpus/$corpus"/* "$work/corpus/"

  # A small input that asks for gigabytes is a finding, not a pass; inputs
  # up to 1 MiB span many read blocks and reach size-driven faults.
  args=(-max_len=1048576 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024
        -artifact_prefix="$work/artifacts/" -print_final_stats=1)
  if [ -n "${FUZZ_RUNS:-}" ]; then args+=(-runs="$FUZZ_RUNS"); else args+=(-max_total_time="$seconds"); fi
  [ -f "$repo/tests/fuzz/$corpus.dict" ] && args+=(-dict="$repo/tests/fuzz/$corpus.dict")
  [ "$jobs" -gt 1 ] && args+=(-fork="$jobs" -ignore_crashes=0)

  echo "== fuzzing $name ${FUZZ_RUNS:+for $FUZZ_RUNS runs}${FUZZ_RUNS:-for ${seconds}s} in $work"
  run_status=0
  "$build/tests/fuzz/$name" "${args[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1 || run_status=$?
  tail -n 8 "$work/fuzz.log"
  if [ "$run_status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    echo
    echo "FUZZER $name FOUND A PROBLEM (exit status $run_status):"
    grep -E 'invariant violated|differ|ERROR:|SUMMARY:|runtime error|out-of-memory|malloc' "$work/fuzz.log" | head -n 20 || true
    echo "reproducers:"
    ls -l "$work/artifacts"
    echo "log: $work/fuzz.log"
    echo "re-run one with: $build/tests/fuzz/$name <file>"
    status=1
    continue
  fi
  echo "$name: no finding; corpus grew to $(ls "$work/corpus" | wc -l) inputs"
  if [ -z "${FUZZ_KEEP:-}" ]; then rm -rf "$work"; else echo "kept $work"; fi
done
exit "$status"
