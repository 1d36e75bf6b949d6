#!/usr/bin/env bash
# Builds Vedu with its tests and runs the whole suite (installing missing
# Debian packages first):
#   1. the release build: core and window tests (window tests under Xvfb);
#   2. the install tree and the Debian package (installed and started when
#      root or password-less sudo allows);
#   3. the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer;
#   4. every fuzz target for a bounded time (VEDU_FUZZ_SECONDS each; default 60,
#      15 per processor below four processors).
# VEDU_QUICK=1 runs step 1 only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test
jobs=$(nproc)

log=$(mktemp "${TMPDIR:-/tmp}/vedu-test.XXXXXX")
trap 'rm -f "$log"' EXIT
passed=0

ctest_in() {
  # One X server for the run; each window test is a process of its own.
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    ctest --test-dir "$1" --output-on-failure --no-tests=error -j"$jobs" --timeout 300 "${@:2}"
}

# Prints the failed tests of a ctest log whose own checks all passed and
# whose only fault is LeakSanitizer's tracer crashing at exit (an
# intermittent fault of the sanitizer runtime's stop-the-world step, not a
# leak report); prints "other" for a failure of any other kind.
tracer_crashes_only() {
  awk '
    function close_test() {
      if (name != "") {
        if (passed && tracer) print name; else { print "other"; }
      }
      name = ""
    }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      close_test()
      if ($0 ~ /\*\*\*(Failed|Exception|Timeout)|Not Run/) {
        name = $4; passed = 0; tracer = 0
      }
      next
    }
    /^ *Start +[0-9]+: / { close_test(); next }
    /^(The following tests|Total Test time|[0-9]+% tests passed)/ { close_test(); next }
    name != "" && /^\[  PASSED  \] / { passed = 1 }
    name != "" && /LeakSanitizer has encountered a fatal error/ { tracer = 1 }
    END { close_test() }
  ' "$1"
}

# Runs the tests of a build; a test whose only fault was the tracer crash
# is run again, at most twice (the crash is rare and does not repeat with
# the test).
run_ctest() {
  local n failed reruns=0
  if ctest_in "$1" | tee "$log"; then
    n=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$log")
    passed=$((passed + ${n:-0}))
    return 0
  fi
  while true; do
    failed=$(tracer_crashes_only "$log")
    if [ -z "$failed" ] || grep -qx other <<<"$failed" || [ "$reruns" -ge 2 ]; then
      return 1
    fi
    reruns=$((reruns + 1))
    echo "== rerunning the tests whose only fault was the leak checker's tracer crash at exit:"
    echo "$failed"
    if ctest_in "$1" --rerun-failed | tee "$log"; then
      break
    fi
  done
  n=$(ctest --test-dir "$1" -N | sed -n 's/^Total Tests: \([0-9]*\)$/\1/p')
  passed=$((passed + ${n:-0}))
}

summary() {
  echo "tests: $passed passed, 0 failed"
}

echo "== release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVEDU_TESTS=ON -DVEDU_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
run_ctest build

if [ "${VEDU_QUICK:-0}" = 1 ]; then
  summary
  exit 0
fi

echo "== install tree and Debian package"
bash scripts/package-test.sh build

echo "== sanitizer build (address, undefined behaviour) and tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVEDU_SANITIZE=ON -DVEDU_TESTS=ON -DVEDU_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
# Leaks are checked in every test; Mesa and the system libraries keep some
# allocations until exit, which tests/lsan.supp names for the window tests.
ASAN_OPTIONS=abort_on_error=0:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest build-asan

echo "== fuzzing the readers"
# A minute per target on a machine of four or more processors; fewer
# processors also build and test more slowly, so each target gets 15 s per
# processor there (30 s on two), keeping every target in the run.
fuzz_seconds=$((jobs >= 4 ? 60 : 15 * jobs))
bash scripts/fuzz.sh "${VEDU_FUZZ_SECONDS:-$fuzz_seconds}"
summary
