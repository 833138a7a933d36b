# shellcheck shell=bash
# The making and the checks of a build tree's Debian package: its name,
# fields and files, lintian, and the tests that start the program, run on
# the package's. Sourced from the top of the source tree, after
# packaging/lib.sh, with VERSION set to the CHANGELOG's version.

# The Depends of a package whose program needs the C library alone (its
# package is libc6.1 on alpha).
c_depends='^libc6(\.1)? \(>= 2\.[0-9]+\)$'

# What `cmake --install` installs, below the prefix.
installed_files=(bin/mean_report share/man/man1/mean_report.1.gz share/doc/mean-report/copyright
                 share/doc/mean-report/changelog.gz)

# Runs the tests that start or read the program in the build tree $1
# against the program $2 instead of the one the tree built, linked as $3
# says (by default as the tree links), then sets the tree back.
# Naming another program compiles the small source that names it, and
# nothing else.
test_program() {
  local dir=$1 program=$2 link=${3:-} log=$1/test-program-build.log compiled
  cmake "$dir" -DMEAN_REPORT_TEST_PROGRAM="$program" -DMEAN_REPORT_TEST_PROGRAM_LINK="$link" > /dev/null
  cmake --build "$dir" > "$log" 2>&1 || { cat "$log"; return 1; }
  compiled=$(grep -F 'Building CXX object' "$log") || compiled=
  if [[ $compiled != *'/generated/program_under_test.cpp.o' || $compiled == *$'\n'* ]]; then
    cat "$log"
    echo "naming another program under test compiled more than its generated program_under_test.cpp"
    return 1
  fi
  local status=0
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$JOBS" -R '^(MeanReportBinary\.|program_elf_headers$)' || status=$?
  cmake "$dir" -DMEAN_REPORT_TEST_PROGRAM= -DMEAN_REPORT_TEST_PROGRAM_LINK= > /dev/null
  return "$status"
}

# Makes the package of the build tree $1 afresh, failing if cpack warns:
# its own warnings say "CPack Warning", those of the scripts it runs
# "CMake Warning".
make_package() {
  rm -f "$1"/*.deb
  # Said outright, as a caller's || would leave errexit off in here.
  (cd "$1" && cpack -G DEB) 2>&1 | tee "$1/cpack.log" || return 1
  if grep -E -A 3 '^(CMake|CPack) Warning' "$1/cpack.log"; then
    echo "cpack warned while making the package of $1"
    return 1
  fi
}

# Runs lintian on the packages $@: every tag fails, down to pedantic ones,
# unless it is overridden with its reason in the package. One run for all
# of them takes little more than one for a single package, lintian's
# start-up being most of it; where it fails, each package is run alone,
# and those that fail so are named.
lint_package() {
  local deb failing=() options=(--pedantic --display-info "--fail-on=error,warning,info,pedantic")
  if lintian "${options[@]}" "$@"; then
    return 0
  fi
  if (($# > 1)); then
    for deb in "$@"; do
      lintian "${options[@]}" "$deb" > /dev/null 2>&1 || failing+=("$deb")
    done
    echo "lintian fails on ${failing[*]:-these packages together, and on none alone}"
  fi
  return 1
}

# Makes the package of the build tree $1, for the Debian architecture $2
# and with the default link, and checks it as a maintainer would: its
# name, Architecture and Depends, its files, and the binary tests and the
# reading of the program's headers (its link and hardening) run against
# the program in it. The caller runs lint_package on it, alone or with
# others.
check_package() {
  local dir=$1 arch=$2
  make_package "$dir"
  local debs=("$dir"/*.deb)
  local deb=${debs[0]}
  if ((${#debs[@]} != 1)) || [[ $deb != "$dir/mean-report_${VERSION}_$arch.deb" ]]; then
    echo "expected $dir/mean-report_${VERSION}_$arch.deb, found: ${debs[*]}"
    return 1
  fi
  dpkg-deb -I "$deb"
  local architecture depends
  architecture=$(dpkg-deb -f "$deb" Architecture)
  depends=$(dpkg-deb -f "$deb" Depends)
  if [[ $architecture != "$arch" ]]; then
    echo "Architecture is '$architecture', not $arch"
    return 1
  fi
  if [[ ! $depends =~ $c_depends ]]; then
    echo "Depends is '$depends', not libc6 (>= 2.x)"
    return 1
  fi

  local contents=$dir/package-contents file
  dpkg-deb -c "$deb" | tee "$contents"
  for file in "${installed_files[@]}"; do
    grep -q " \./usr/$file\$" "$contents" || { echo "not in the package: $file"; return 1; }
  done

  rm -rf "$dir/unpacked"
  dpkg-deb -x "$deb" "$dir/unpacked"
  test_program "$dir" "$(cd "$dir/unpacked" && pwd)/usr/bin/mean_report"
}
