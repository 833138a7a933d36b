#!/usr/bin/env bash
# usage: bench/startup.sh BINARY FLOOR [LIMIT]
#
# Counts the instructions BINARY executes from exec to exit, beside those of
# FLOOR measured the same way, and fails if BINARY costs more than LIMIT
# times as much (default 1.3, the bound for the default link). FLOOR is the
# build's startup_floor: the same report written with printf by a program
# that uses the C library alone, built with the same compiler and
# hardening, so that the bound means the same whatever the release's other
# programs cost. It fails too where FLOOR does not print what BINARY
# prints. Instruction counts from callgrind are deterministic for a given
# binary and environment, unlike wall-clock times.
#
# Both programs run in a truly empty environment: the C library's start-up
# scans every environment variable, and the dynamic loader searches every
# directory of LD_LIBRARY_PATH. Debian's `valgrind` is a shell script that
# exports variables into the measured program (LD_LIBRARY_PATH among them),
# so the real tool, `valgrind.bin`, is run directly where it exists.
set -euo pipefail

if (($# < 2 || $# > 3)); then
  echo "usage: $0 BINARY FLOOR [LIMIT]" >&2
  exit 2
fi
binary=$1
floor=$2
limit=${3:-1.3}
if [[ ! $limit =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "$0: LIMIT must be a positive number, not '$limit'" >&2
  exit 2
fi
valgrind=$(command -v valgrind.bin || command -v valgrind || true)
if [[ -z $valgrind ]]; then
  echo "$0: valgrind is needed (Debian package valgrind)" >&2
  exit 2
fi

instructions() {
  local log
  log=$(env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null) ||
    { echo "$log" >&2; echo "$0: $1 failed under callgrind" >&2; return 1; }
  sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' <<<"$log"
}

# The bound compares like with like only where the floor prints what the
# program prints.
if ! cmp -s <(env -i "$binary") <(env -i "$floor"); then
  echo "$0: $floor does not print what $binary prints, so it is no floor for it" >&2
  exit 1
fi

program_count=$(instructions "$binary")
floor_count=$(instructions "$floor")
if [[ -z $program_count || -z $floor_count ]]; then
  echo "$0: callgrind reported no instruction count" >&2
  exit 2
fi

awk -v name="$binary" -v floor="$floor" -v p="$program_count" -v f="$floor_count" -v limit="$limit" 'BEGIN {
  ratio = p / f
  printf "%-28s %9d instructions\n", name, p
  printf "%-28s %9d instructions\n", floor, f
  printf "ratio %.3f (limit %s)\n", ratio, limit
  if (ratio > limit + 0) {
    printf "startup.sh: %s costs more than %s times %s\n", name, limit, floor > "/dev/stderr"
    exit 1
  }
}'
