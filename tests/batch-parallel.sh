#!/usr/bin/env bash
# A small data set through GNU parallel, as the README shows it: one
# `vedu measure --table` per mesh, run side by side, the rows joined into one
# table; the joined table must equal the table of a single run over the same
# files, with a row per mesh. No display is used.
#
#   tests/batch-parallel.sh VEDU_BINARY FIXTURES_DIR
set -euo pipefail
vedu="$1"
fixtures="$2"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export LC_ALL=C  # the shell's globs in byte order, as the single run gets them

if ! command -v parallel >/dev/null 2>&1; then
  echo "batch-parallel: GNU parallel is missing (scripts/install-deps.sh test installs it)" >&2
  exit 77
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vedu-parallel.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/rows" "$work/faces"
for f in "$fixtures"/real/*.obj; do ln -s "$f" "$work/data/"; done
count=$(ls "$work"/data/*.obj | wc -l)
[ "$count" -ge 8 ] || { echo "batch-parallel: only $count fixtures" >&2; exit 1; }

# One job per mesh: its console in a log, its row in rows/NAME.csv, its
# per-face table in faces/NAME.csv. -S : is the local machine given as an
# ssh login, the form that spreads the jobs over machines.
parallel --will-cite -j 4 -S : --joblog "$work/jobs.log" \
  "$vedu" measure --table "$work/rows/{/.}.csv" --csv "$work/faces" {} '>' "$work/rows/{/.}.log" '2>' "$work/rows/{/.}.err" \
  ::: "$work"/data/*.obj
# Every job ended with status 0.
awk 'NR > 1 && $7 != 0 { bad = 1 } END { exit bad }' "$work/jobs.log" ||
  { echo "batch-parallel: a job failed:" >&2; cat "$work/jobs.log" >&2; exit 1; }

# The header once, then the rows of every job.
rows=("$work"/rows/*.csv)
{ head -n 1 "${rows[0]}"; tail -q -n +2 "${rows[@]}"; } > "$work/table.csv"

"$vedu" measure --table "$work/single.csv" "$work"/data/*.obj > "$work/single.log" 2> "$work/single.err"

lines=$(wc -l < "$work/table.csv")
[ "$lines" -eq $((count + 1)) ] || { echo "batch-parallel: $lines lines for $count meshes" >&2; cat "$work/table.csv" >&2; exit 1; }
cmp "$work/table.csv" "$work/single.csv" ||
  { echo "batch-parallel: the joined table differs from one run's:" >&2; diff "$work/table.csv" "$work/single.csv" >&2; exit 1; }
# Each mesh was read (result 10 in the last column) and each with texture
# coordinates has its per-face table.
if awk -F, 'NR > 1 && $NF != "10\r" { bad = 1 } END { exit !bad }' "$work/table.csv"; then
  echo "batch-parallel: a mesh was not read:" >&2; cat "$work/table.csv" >&2; exit 1
fi
measured=$(awk -F, 'NR > 1 && $5 != "" { n++ } END { print n + 0 }' "$work/table.csv")
faces=$(ls "$work"/faces/*.csv | wc -l)
[ "$measured" -ge 1 ] && [ "$faces" -eq "$measured" ] ||
  { echo "batch-parallel: $faces per-face tables for $measured measured meshes" >&2; exit 1; }
# The logs joined in file order are the single run's console.
cat "$work"/rows/*.log | cmp - "$work/single.log" && cat "$work"/rows/*.err | cmp - "$work/single.err" ||
  { echo "batch-parallel: the jobs' consoles differ from one run's" >&2; exit 1; }
echo "batch-parallel: $count meshes, $measured measured, joined table equals a single run's"
