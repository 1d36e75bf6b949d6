#!/usr/bin/env bash
# Load-time and memory benchmark of the mesh readers on generated meshes,
# then the save time of the OBJ writer, the frame times of the drawing, the
# picture exports, the distortion measures and the shortest path.
#
#   scripts/bench.sh                 # torus 1M and 4M, grid (a disc) 1M (OBJ); torus 1M (CON)
#   BENCH_REPETITIONS=9 scripts/bench.sh   # loads per measurement (default 5)
#   BUILD_DIR=build-rel scripts/bench.sh
#
# Builds bench_open (Release), writes the meshes into $TMPDIR/vedu-bench
# (/tmp/vedu-bench) once (the CON file converted from the 1M torus by
# bench_open --make-con), times readObj and readCon against a read-and-parse
# baseline on every mesh, measures the peak memory of loading the largest one
# in a fresh process and prints a summary table. Then times the drawing
# (bench_draw), the open through the window (bench_window), the picture
# exports (bench_pictures) on the 1M torus, the
# distortion measures, the save and the shortest-path search and vertex pick
# (bench_path, on a 1M grid and torus).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
build="${BUILD_DIR:-build}"
work="${TMPDIR:-/tmp}/vedu-bench"
repetitions="${BENCH_REPETITIONS:-5}"
gen="../shared/fixtures/gen_mesh.py"
mkdir -p "$work"
bash scripts/install-deps.sh test

if [ -f "$build/CMakeCache.txt" ] && grep -q '^VEDU_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  echo "bench.sh: $build is a sanitizer build; use BUILD_DIR=<other folder>" >&2
  exit 2
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEDU_BENCH=ON >/dev/null
cmake --build "$build" --target bench_open bench_save bench_draw bench_pictures bench_distortion bench_path \
  bench_window bench_batch vedu -j "$(nproc)"
bench="$build/bench/bench_open"

# name kind n m
meshes=("torus_1m torus 1000 500" "torus_4m torus 2000 1000" "grid_1m grid 1000 500")

files=()
for entry in "${meshes[@]}"; do
  read -r name kind n m <<<"$entry"
  file="$work/$name.obj"
  if [ ! -s "$file" ]; then
    echo "writing $file"
    python3 "$gen" "$kind" "$n" "$m" "$file.part"
    mv "$file.part" "$file"
  fi
  files+=("$file")
done
con_file="$work/torus_1m.con"
if [ ! -s "$con_file" ]; then
  echo "writing $con_file"
  "$bench" --make-con "$work/torus_1m.obj" "$con_file.part"
  mv "$con_file.part" "$con_file"
fi
files+=("$con_file")
peak_file="$work/torus_4m.obj"

summary="$work/summary.tsv"
peak_out="$work/peak.txt"
rm -f "$summary" "$peak_out"
status=0
"$bench" --repetitions="$repetitions" --summary="$summary" "${files[@]}" || status=$?
"$bench" --peak "$peak_file" | tee "$peak_out" || status=$?

peak_line="$(grep '^PEAK' "$peak_out" || true)"
echo
echo "times: median of $repetitions loads each (ratio of the fastest loads in brackets)"
printf '%-14s %10s %11s %9s %17s %11s\n' file triangles "baseline s" "read s" "ratio" "peak B/tri"
if [ -f "$summary" ]; then
  while IFS=$'\t' read -r file tris base read ratio ratio_min; do
    peak="-"
    if [ -n "$peak_line" ] && [ "$(cut -f2 <<<"$peak_line")" = "$file" ]; then
      peak="$(cut -f5 <<<"$peak_line")"
    fi
    printf '%-14s %10s %11.3f %9.3f %6.2fx (%5.2fx) %11s\n' "$(basename "$file")" "$tris" "$base" "$read" \
      "$ratio" "$ratio_min" "$peak"
  done <"$summary"
fi
echo "targets: ratio <= 2.5x on 1M and 4M triangles (OBJ), <= 3x on 1M triangles (CON), peak <= 350 bytes/triangle on 4M"
echo "console reports: $work/*.report.txt"

# The same opens on two processors (a small machine), readObj alone.
echo
echo "on two processors (taskset -c 0,1):"
taskset -c 0,1 "$bench" --repetitions="$repetitions" "${files[@]}" | sed -n '/| baseline s/,$p' || status=$?
echo "target: ratio <= 3x on two processors"

# Opening through the real window (File > Open over an open mesh, the
# first frame's arrays) against readObj alone, on the 1M and 4M torus.
echo
echo "opening in the window (Xvfb, Mesa):"
for file in "$work/torus_1m.obj" "$work/torus_4m.obj"; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_window" --repetitions="$((repetitions * 3))" "$file" \
    2>/dev/null || status=$?
done
echo "target: the window adds at most 5 % to the core open"

# The memory of the program with the 4M torus open and drawn in every mode.
echo
echo "memory in the window (Xvfb, Mesa):"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_window" --peak "$work/torus_4m.obj" 2>/dev/null || status=$?

# Saving the 1M torus as OBJ with texture coordinates, against writing the
# same numbers with std::to_chars and one fwrite, and against opening it.
echo
echo "saving:"
"$build/bench/bench_save" --repetitions="$repetitions" --benchmark_format=json --benchmark_out=/dev/null \
  "$work/torus_1m.obj" | sed -n '/baseline s/,$p' || status=$?
echo "targets: save/baseline <= 1.5x, save/open <= 1x"

# Frame times of the mesh drawing on the 1M torus, in a real GL context.
echo
echo "drawing (Xvfb, Mesa):"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_draw" --repetitions="$repetitions" \
  --benchmark_format=json --benchmark_out=/dev/null "$work/torus_1m.obj" | sed -n '/triangles, median frame/,$p' || status=$?
echo "target: every mode, the plots included, within 1.3x of its one-call baseline"

# The EPS and PNG exports of the 1M torus in the real window, each against
# the GL work it needs (feedback capture, one frame).
echo
echo "pictures (Xvfb, Mesa):"
mkdir -p "$work/pictures"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_pictures" --repetitions="$repetitions" \
  --benchmark_format=json --benchmark_out=/dev/null "$work/torus_1m.obj" "$work/pictures" \
  | sed -n '/^renderer:/p; /^median of/,$p' || status=$?
echo "target: every export within 3x of its baseline"

# The distortion measures on the 1M torus against a loop over flat arrays.
echo
echo "distortion measures:"
"$build/bench/bench_distortion" --repetitions="$repetitions" --benchmark_format=json --benchmark_out=/dev/null \
  "$work/torus_1m.obj" | sed -n '/faces, median of/,$p' || status=$?
echo "target: measureDistortion within 1.5x of the flat-array loop"

# The shortest-path search between two far vertices and a vertex pick, on
# the 1M-triangle grid (a disc) and torus.
grid_file="$work/grid_1m.obj"
if [ ! -s "$grid_file" ]; then
  echo "writing $grid_file"
  python3 "$gen" grid 1000 500 "$grid_file.part"
  mv "$grid_file.part" "$grid_file"
fi
echo
echo "shortest path and vertex pick:"
for file in "$grid_file" "$work/torus_1m.obj"; do
  "$build/bench/bench_path" --repetitions="$repetitions" "$file" |
    sed -n '/^mesh /p;/runs each/,/search scratch/p' || status=$?
done
echo "targets: a search within 1.5x of the baseline; a vertex pick under 16 ms (one frame)"

echo
echo "batch work: 1000 small meshes through vedu report in one process against window starts:"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/bench_batch" "$build/vedu" || status=$?
echo "target: at least 20x faster than starting the window for each file"
exit "$status"
