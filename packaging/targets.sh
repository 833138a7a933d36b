# shellcheck shell=bash
# The targets that a release has: the Linux architectures of
# cmake/toolchains/releases.txt, and the Windows toolchains of
# cmake/toolchains/windows/releases.txt, for the Debian release this runs
# on, and what each needs. Sourced from the top of the source tree, after
# packaging/lib.sh.

# cmake/toolchains/releases.txt says which targets each release has; its
# rows, without the comments.
target_rows() {
  grep -v '^[[:space:]]*\(#\|$\)' cmake/toolchains/releases.txt
}

# The targets that releases.txt gives for the release this runs on.
release_targets() {
  local release column
  release=$(debian_release)
  column=$(awk -v r="$release" '/^# target/ { for (i = 3; i <= NF; i++) if ($i == r) print i - 1 }' \
             cmake/toolchains/releases.txt)
  if [[ -z $column ]]; then
    echo "cmake/toolchains/releases.txt has no column for $release" >&2
    return 1
  fi
  target_rows | awk -v c="$column" '$c != "-" { print $1 }'
}

triplet_of() {
  sed -n 's/^set(MEAN_REPORT_TRIPLET \(.*\))$/\1/p' "cmake/toolchains/$1.cmake"
}

# The qemu-user program that runs the programs of $1.
qemu_of() {
  sed -n 's/^set(MEAN_REPORT_QEMU \(.*\))$/\1/p' "cmake/toolchains/$1.cmake"
}

# Where the arithmetic keeps sums wider than binary64 and nothing mends
# that, configure must refuse, and the release has nothing of the target.
refusing=(m68k)

# Where configure refuses the static link, and the release has no static
# archive of the target: GCC for alpha links -static-pie as a dynamic
# program, and Debian 12's qemu-alpha cannot run a plain static one.
refusing_static=(alpha)

# Whether configure refuses the static link for the target $1.
refuses_static() {
  one_of "$1" "${refusing_static[@]}"
}

# The targets $@ but those on which configure refuses to build, one a line.
built_targets() {
  local arch
  for arch in "$@"; do
    one_of "$arch" "${refusing[@]}" || echo "$arch"
  done
}

# The targets of cmake/toolchains/static-pie.txt for the release $1, whose
# static link is a static PIE, one a line.
static_pie_targets() {
  local row
  if ! row=$(awk -v r="$1" '$1 == r { $1 = ""; print }' cmake/toolchains/static-pie.txt) || [[ -z $row ]]; then
    echo "cmake/toolchains/static-pie.txt has no row for $1" >&2
    return 1
  fi
  tr -s ' ' '\n' <<<"$row" | sed '/^$/d'
}

# Which Windows toolchains each release has.
windows_table=cmake/toolchains/windows/releases.txt

# What each Windows toolchain needs, besides Wine, as the README's table
# of the toolchain files says (check_windows_table); the gate's clang-tidy
# of the Clang build needs clang-tidy too.
declare -A WINDOWS_PACKAGES=(
  [x86_64]="g++-mingw-w64-x86-64-posix"
  [i686]="g++-mingw-w64-i686-posix wine32:i386"
  [ucrt-x86_64]="g++-mingw-w64-ucrt64"
  [clang-x86_64]="clang lld g++-mingw-w64-x86-64-posix"
)

# The Debian packages that the Windows toolchains $@ need, one a line.
windows_packages() {
  local toolchain
  for toolchain in "$@"; do
    tr ' ' '\n' <<<"${WINDOWS_PACKAGES[$toolchain]}"
  done
}

# The toolchains that the table gives this release.
windows_toolchains() {
  local column
  column=$(awk -v r="$(debian_release)" \
             '/^# toolchain/ { for (i = 3; i <= NF; i++) if ($i == r) print i - 1 }' "$windows_table")
  if [[ -z $column ]]; then
    echo "$windows_table has no column for $(debian_release)" >&2
    return 1
  fi
  grep -v '^[[:space:]]*\(#\|$\)' "$windows_table" | awk -v c="$column" '$c == "yes" { print $1 }'
}
