#!/usr/bin/env bash
# Times each benchmark program as a whole process, side by side in one run:
# the assembly in its fast forms (NAME.asm) and its general forms
# (NAME_general.asm) through vm-run, and the same algorithm as idiomatic Lua
# through lua5.4. Each time is the best of RUNS runs (default 5) in CPU
# seconds, since the machine may be shared.
#   bench/vm/compare-lua.sh BUILD_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: compare-lua.sh BUILD_DIR [RUNS]}"
runs="${2:-5}"
# CPU seconds (user and system) rather than elapsed time: less at the mercy
# of what else the machine runs.
TIMEFORMAT='%U %S'
best() {
  local best="" t
  for _ in $(seq "$runs"); do
    t=$( { time "$@" >/dev/null; } 2>&1 | awk '{print $1 + $2}')
    best=$(awk -v t="$t" -v b="$best" 'BEGIN{print (b == "" || t + 0 < b + 0) ? t : b}')
  done
  echo "$best"
}
printf '%-8s %9s %9s %9s %13s %9s %12s\n' program fast general lua general/fast fast/lua general/lua
for program in sum fib array concat; do
  fast=$(best "$build/tools/Assembler/vm-run" "$here/$program.asm")
  general=$(best "$build/tools/Assembler/vm-run" "$here/${program}_general.asm")
  lua=$(best lua5.4 "$here/$program.lua")
  awk -v p="$program" -v f="$fast" -v g="$general" -v l="$lua" \
    'BEGIN{printf "%-8s %8.3fs %8.3fs %8.3fs %13.2f %9.2f %12.2f\n", p, f, g, l, g/f, f/l, g/l}'
done
