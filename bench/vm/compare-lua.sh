#!/usr/bin/env bash
# Times each benchmark program as a whole process: the assembly version
# through vm-run, the Lua version through lua5.4.
#   bench/vm/compare-lua.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:?usage: compare-lua.sh BUILD_DIR}"
TIMEFORMAT=%R
for program in sum fib array concat; do
  vm=$( { time "$build/tools/Assembler/vm-run" "$here/$program.asm" >/dev/null; } 2>&1 )
  lua=$( { time lua5.4 "$here/$program.lua" >/dev/null; } 2>&1 )
  printf '%-8s vm %6ss   lua %6ss\n' "$program" "$vm" "$lua"
done
