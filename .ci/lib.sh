# Helpers shared by the CI gates; sourced by .ci/run.

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
jobs=$(nproc)

# Installs those of the given Debian packages that are missing; a ready
# machine does no network work. A package may name its architecture, as
# libc6:arm64, which dpkg is then told about first.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local sudo=() arch
  if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
  for package in "${missing[@]}"; do
    if [[ $package == *:* ]]; then
      arch=${package#*:}
      if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        "${sudo[@]}" dpkg --add-architecture "$arch"
      fi
    fi
  done
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# The program's whole output, byte for byte.
expect_report() {
  printf 'xm: 2.580000\n\n' | cmp - "$1"
}

# Fails, showing the lines, if the build log $1 has a compiler or linker
# warning.
expect_no_warning() {
  if grep -n 'warning:' "$1"; then
    echo "$1: the build is not warning-free"
    return 1
  fi
}

# Checks $1, a dynamically linked program, for what the hardening flags
# leave in a binary: a PIE, read-only relocations bound at start, a call to
# a fortified printf and, unless $2 is "no-stack-protector", to the stack
# protector. readelf reads the binaries of every architecture.
check_hardened() {
  local headers dynamic symbols
  headers=$(readelf -hlW "$1")
  dynamic=$(readelf -dW "$1")
  symbols=$(readelf --dyn-syms -W "$1")
  local missing=() found=(PIE GNU_RELRO BIND_NOW __printf_chk)
  grep -q 'Type:[[:space:]]*DYN' <<<"$headers" || missing+=("PIE (ELF type DYN)")
  grep -q 'GNU_RELRO' <<<"$headers" || missing+=(GNU_RELRO)
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' <<<"$dynamic" || missing+=(BIND_NOW)
  grep -Eq '\(FLAGS_1\).* PIE' <<<"$dynamic" || missing+=("PIE flag")
  grep -Eq ' UND __[a-z]*printf_chk@' <<<"$symbols" || missing+=(__printf_chk)
  if [[ ${2:-} != no-stack-protector ]]; then
    grep -q ' UND __stack_chk_fail@' <<<"$symbols" || missing+=(__stack_chk_fail)
    found+=(__stack_chk_fail)
  fi
  if ((${#missing[@]} > 0)); then
    echo "$1 lacks: ${missing[*]}"
    return 1
  fi
  echo "$1: ${found[*]}"
}

# Runs `$1 NAME` for each NAME after it, all at once, each with its output
# in out/$1-NAME.log. Prints a line for each, and the end of the log of
# each that failed; fails if any did.
run_parallel() {
  local job=$1 name i
  shift
  mkdir -p out
  local pids=() names=() failed=()
  for name in "$@"; do
    "$job" "$name" > "out/$job-$name.log" 2>&1 &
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
