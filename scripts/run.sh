#!/usr/bin/env bash
# Builds Vedu (installing missing Debian packages first) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVEDU_TESTS=OFF -DVEDU_BENCH=OFF >/dev/null
cmake --build build --target vedu -j"$(nproc)"
exec ./build/vedu "$@"
