#!/usr/bin/env bash
# Times each benchmark program as a whole process, side by side in one run:
# the assembly in its fast forms (NAME.asm) and its general forms
# (NAME_general.asm) through vm-run, and the same algorithm as idiomatic Lua
# through lua5.4 and through LuaJIT's interpreter alone (luajit -joff).
# Each time is the best of RUNS runs (default 5) in CPU seconds, since the
# machine may be shared. A second table shows the same figures without each
# process's start-up (an empty program's time). Last, the memory manager's
# blocks per loop turn of the string program (vm-run --turns): made or
# grown, and released.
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
jitStart=$(best luajit -joff -e '')
header() {
  printf '%-9s %8s %8s %8s %8s %8s %8s %8s %8s\n' program fast general lua jit-off \
    fast/lua gen/lua fast/jit gen/jit
}
line() {
  awk -v p="$1" -v f="$2" -v g="$3" -v l="$4" -v j="$5" 'BEGIN{
    printf "%-9s %7.3fs %7.3fs %7.3fs %7.3fs %8.2f %8.2f %8.2f %8.2f\n", p, f, g, l, j, f/l, g/l, f/j, g/j}'
}
rows=""
header
for program in sum fib array concat strmap strkeys calls particles; do
  fast=$(best "$build/tools/Assembler/vm-run" "$here/$program.asm")
  general=$(best "$build/tools/Assembler/vm-run" "$here/${program}_general.asm")
  lua=$(best lua5.4 "$here/$program.lua")
  jit=$(best luajit -joff "$here/$program.lua")
  line "$program" "$fast" "$general" "$lua" "$jit"
  rows+="$program $fast $general $lua $jit"$'\n'
done
printf '\nstart-up: vm-run %.3fs, lua5.4 %.3fs, luajit %.3fs; without it:\n' "$vmStart" "$luaStart" "$jitStart"
header
while read -r program fast general lua jit; do
  off() { awk -v t="$1" -v s="$2" 'BEGIN{t -= s; if (t < 0.001) t = 0.001; print t}'; }
  line "$program" "$(off "$fast" "$vmStart")" "$(off "$general" "$vmStart")" \
    "$(off "$lua" "$luaStart")" "$(off "$jit" "$jitStart")"
done <<<"${rows%$'\n'}"
# The string program's two loops take 10^5 turns each.
printf '\nstrmap, memory blocks per loop turn:\n'
for form in strmap strmap_general; do
  printf '%-15s %s\n' "$form" "$("$build/tools/Assembler/vm-run" "$here/$form.asm" --turns 200000 2>&1 >/dev/null)"
done
