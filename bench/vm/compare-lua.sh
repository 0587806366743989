#!/usr/bin/env bash
# Times each benchmark program as a whole process, side by side in one run:
# the assembly in its fast forms (NAME.asm) and its general forms
# (NAME_general.asm) through vm-run, and the same algorithm as idiomatic Lua
# through lua5.4. Each time is the best of RUNS runs (default 5) in CPU
# seconds, since the machine may be shared. A second table shows the same
# figures without each process's start-up (an empty program's time).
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
# What each process costs before it runs anything: vm-run links the whole
# runner (its window, sound, network and image libraries load only at their
# first call), lua5.4 a few libraries. The second table takes it off both
# sides.
empty="$(mktemp --suffix=.asm)"
trap 'rm -f "$empty"' EXIT
printf '.code main\n    push.e 0\n    conv.i.v\n    ret.v\n' >"$empty"
vmStart=$(best "$build/tools/Assembler/vm-run" "$empty")
luaStart=$(best lua5.4 -e '')
rows=""
printf '%-8s %9s %9s %9s %13s %9s %12s\n' program fast general lua general/fast fast/lua general/lua
for program in sum fib array concat; do
  fast=$(best "$build/tools/Assembler/vm-run" "$here/$program.asm")
  general=$(best "$build/tools/Assembler/vm-run" "$here/${program}_general.asm")
  lua=$(best lua5.4 "$here/$program.lua")
  awk -v p="$program" -v f="$fast" -v g="$general" -v l="$lua" \
    'BEGIN{printf "%-8s %8.3fs %8.3fs %8.3fs %13.2f %9.2f %12.2f\n", p, f, g, l, g/f, f/l, g/l}'
  rows+="$program $fast $general $lua"$'\n'
done
printf '\nstart-up: vm-run %.3fs, lua5.4 %.3fs; without it:\n' "$vmStart" "$luaStart"
printf '%-8s %9s %9s %9s %13s %9s %12s\n' program fast general lua general/fast fast/lua general/lua
printf '%s' "$rows" | awk -v vs="$vmStart" -v ls="$luaStart" '{
  f = $2 - vs; g = $3 - vs; l = $4 - ls
  if (f < 0.001) f = 0.001; if (g < 0.001) g = 0.001; if (l < 0.001) l = 0.001
  printf "%-8s %8.3fs %8.3fs %8.3fs %13.2f %9.2f %12.2f\n", $1, f, g, l, g/f, f/l, g/l}'
