#!/usr/bin/env bash
# usage: bench/startup.sh BINARY [LIMIT]
#
# Counts the instructions BINARY executes from exec to exit, beside those of
# /bin/true measured the same way, and fails if BINARY costs more than LIMIT
# times as much (default 1.3, the bound for the default link). Instruction
# counts from callgrind are deterministic for a given binary and environment,
# unlike wall-clock times.
#
# Both programs run in a truly empty environment: the C library's start-up
# scans every environment variable, and the dynamic loader searches every
# directory of LD_LIBRARY_PATH. Debian's `valgrind` is a shell script that
# exports LD_LIBRARY_PATH and GLIBCXX_FORCE_NEW into the measured program, so
# the real tool, `valgrind.bin`, is run directly where it exists.
set -euo pipefail

if (($# < 1 || $# > 2)); then
  echo "usage: $0 BINARY [LIMIT]" >&2
  exit 2
fi
binary=$1
limit=${2:-1.3}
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
  log=$(env -i "$valgrind" --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 >/dev/null)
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
  printf "ratio %.3f (limit %s)\n", ratio, limit
  if (ratio > limit + 0) {
    printf "startup.sh: %s costs more than %s times /bin/true\n", name, limit > "/dev/stderr"
    exit 1
  }
}'
