#!/usr/bin/env bash
# usage: bench/startup.sh BINARY
#
# Counts the instructions BINARY executes from exec to exit, beside those of
# /bin/true measured the same way, and fails if BINARY costs more than 0.6
# times as much. Instruction counts from callgrind are deterministic for a
# given binary and environment, unlike wall-clock times. Both programs run in
# the same empty environment, because the C library's start-up scans every
# environment variable and the caller's environment would skew the ratio.
set -euo pipefail

limit=0.6

if (($# != 1)); then
  echo "usage: $0 BINARY" >&2
  exit 2
fi
binary=$1
if ! command -v valgrind >/dev/null; then
  echo "$0: valgrind is needed (Debian package valgrind)" >&2
  exit 2
fi

instructions() {
  local log
  log=$(env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null)
  sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' <<<"$log"
}

program_count=$(instructions "$binary")
baseline_count=$(instructions /bin/true)
if [[ -z $program_count || -z $baseline_count ]]; then
  echo "$0: callgrind reported no instruction count" >&2
  exit 2
fi

awk -v name="$binary" -v p="$program_count" -v b="$baseline_count" -v limit="$limit" 'BEGIN {
  ratio = p / b
  printf "%-28s %9d instructions\n", name, p
  printf "%-28s %9d instructions\n", "/bin/true", b
  printf "ratio %.3f (limit %.1f)\n", ratio, limit
  if (ratio > limit) {
    printf "startup.sh: %s costs more than %.1f times /bin/true\n", name, limit > "/dev/stderr"
    exit 1
  }
}'
