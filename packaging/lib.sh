# shellcheck shell=bash
# Helpers of the release command, packaging/release.sh, which the CI's
# gates source too: how many jobs run at once, the system this runs on,
# its packages, the jobs themselves, and the checks of a program's output,
# build log and ELF headers. Sourced from the top of the source tree.

# JOBS is how many compilers, tests or gate jobs run at once, in every
# build, ctest and run_parallel, by default one a processor: of the
# release's, and of a CI job's gates, which see their job's processors.
JOBS=${JOBS:-$(nproc)}
if [[ ! $JOBS =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a positive number, not '$JOBS'" >&2
  exit 2
fi
export JOBS CMAKE_BUILD_PARALLEL_LEVEL=$JOBS CTEST_PARALLEL_LEVEL=$JOBS

# The value of the field $1 of /etc/os-release, unquoted, or nothing.
os_release() {
  sed -n "s/^$1=//p" /etc/os-release | tr -d "\"'"
}

# The Debian release this runs on, as releases.txt and the gate names name
# it: debian-12, debian-13 or, where no version is numbered yet,
# debian-testing.
debian_release() {
  local version
  version=$(os_release VERSION_ID)
  echo "debian-${version:-testing}"
}

# Prints those of the given Debian packages that are not installed, one a
# line.
missing_packages() {
  local package status
  for package in "$@"; do
    # dpkg-query fails for a package that it has never heard of, which is
    # missing too.
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) || status=
    [[ $status == *'install ok installed'* ]] || echo "$package"
  done
}

# Runs `$1 NAME` for each NAME after it, JOBS at a time, each with its
# output in out/$1-NAME.log and its own builds and tests one at a time, so
# that no more than JOBS run at once. Prints a line for each, and the end
# of the log of each that failed; fails if any did.
run_parallel() {
  local job=$1 name i
  shift
  if (($# == 0)); then
    echo "run_parallel: no name to run $job for"
    return 1
  fi
  mkdir -p out
  local pids=() names=() failed=()
  for name in "$@"; do
    while (($(jobs -pr | wc -l) >= JOBS)); do
      # The status of each job is read below, by its pid.
      wait -n || true
    done
    JOBS=1 CMAKE_BUILD_PARALLEL_LEVEL=1 CTEST_PARALLEL_LEVEL=1 "$job" "$name" > "out/$job-$name.log" 2>&1 &
    pids+=($!)
    names+=("$name")
  done
  for i in "${!pids[@]}"; do
    if wait "${pids[i]}"; then
      printf '%-9s passed: %s\n' "${names[i]}" "$(tail -n 1 "out/$job-${names[i]}.log")"
    else
      failed+=("${names[i]}")
    fi
  done
  for name in "${failed[@]}"; do
    printf '\n--- %s failed; the end of out/%s-%s.log:\n' "$name" "$job" "$name"
    tail -n 60 "out/$job-$name.log"
  done
  ((${#failed[@]} == 0))
}

# The program's whole output, byte for byte: the report that the tests
# expect, tests/expected_report.txt of the current folder, the top of a
# checkout or of the unpacked source tarball.
expect_report() {
  cmp tests/expected_report.txt "$1"
}

# Fails, showing the lines, if the build log $1 has a compiler or linker
# warning.
expect_no_warning() {
  if grep -n 'warning:' "$1"; then
    echo "$1: the build is not warning-free"
    return 1
  fi
}

# Checks $1, a program of the default link, as the tests'
# program_elf_headers reads one, where no build tree of tests is at hand:
# linked with the C library alone, a PIE, read-only relocations bound at
# start, a call to a fortified printf and, unless $2 is
# "no-stack-protector", to the stack protector; and no memory both
# writable and executable. readelf reads the binaries of every
# architecture.
check_hardened() {
  local canary=ON
  [[ ${2:-} != no-stack-protector ]] || canary=OFF
  cmake -DPROGRAM="$1" -DREADELF=readelf -DLINK=static-cxx -DHARDENING=ON -DCANARY="$canary" \
    -DFORTIFIED=ON -P tests/expect_program.cmake
}

# Checks that $1 is a static program, as the tests' program_elf_headers
# reads a program: no loader to start it (PT_INTERP) and no shared library
# it needs (NEEDED), position-independent where its C library has the
# start files for it, and no memory both writable and executable.
check_static() {
  cmake -DPROGRAM="$1" -DREADELF=readelf -DLINK=static -DHARDENING=OFF -P tests/expect_program.cmake
}

# The words of $2... include $1.
one_of() {
  local word=$1
  shift
  [[ " $* " == *" $word "* ]]
}
