# shellcheck shell=bash
# Gates for the installed files and the packages of the build, the Debian
# package of packaging/debian among them; sourced by .ci/gate. The making
# and checks of a package that the release command runs too are its own.
source packaging/package_checks.sh

# The Depends of a package whose program needs the C++ library too, beside
# c_depends of packaging/package_checks.sh, which needs the C library alone.
cxx_depends='^libc6 \(>= 2\.[0-9]+\), libstdc\+\+6 \(>= [0-9.]+\)$'

native_package() {
  local prefix=$RUN_DIR/install file
  cmake --install "${README_BUILD:?}" --prefix "$prefix"
  for file in "${installed_files[@]}"; do
    [[ -f $prefix/$file ]] || { echo "not installed: $file"; return 1; }
  done
  gzip -t "$prefix/share/man/man1/mean_report.1.gz"

  local warnings
  warnings=$(groff -man -ww -z "$README_BUILD/man/page/mean_report.1" 2>&1)
  if [[ -n $warnings ]]; then
    printf 'groff: %s\n' "$warnings"
    return 1
  fi

  check_package "${README_BUILD:?}" "$(dpkg --print-architecture)"
  lint_package "${README_BUILD:?}/mean-report_${VERSION}_$(dpkg --print-architecture).deb"
  installed_tests "${README_BUILD:?}/unpacked/usr/bin/mean_report"
  debian_package
}

# docs/testing.md's tests of an installed program, with the test suite
# configured alone, run against the program $1: they must pass, and build
# nothing of the program.
installed_tests() {
  local dir=out/installed-tests objects
  rm -rf "$dir"
  cmake -S tests -B "$dir" -DMEAN_REPORT_TEST_PROGRAM="$1"
  cmake --build "$dir"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error
  objects=$(find "$dir" -name '*.o')
  if grep -E '/(arithmetic_mean|report|main)\.cpp\.o$' <<<"$objects"; then
    echo "the tests configured alone built part of the program"
    return 1
  fi
}

# How the README sets SOURCE_DATE_EPOCH: from the CHANGELOG, which a
# source tarball has, where git's history is not.
read -r source_date_epoch_command <<'EOF'
export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l CHANGELOG -STimestamp)
EOF

# Run as a builder of the reproducible gate, under the umask $1: builds
# the clone $2/source in $2/build, with the README's command $3 for
# SOURCE_DATE_EPOCH, and makes the package, the archive and the source
# tarball.
build_as_builder() {
  umask "$1"
  cd "$2/source" || return 1
  run_as_readme_shows "$3"
  if [[ ! $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]]; then
    echo "SOURCE_DATE_EPOCH is '$SOURCE_DATE_EPOCH', not a time"
    return 1
  fi
  cmake -S "$2/source" -B "$2/build" -DBUILD_TESTING=OFF > /dev/null
  cmake --build "$2/build" > /dev/null
  packaging/source-tarball.sh "$2/tarball" > /dev/null
  cd "$2/build" || return 1
  cpack -G DEB > /dev/null
  cpack -G TGZ > /dev/null
  echo "built in $2 as $(id -un) with umask $(umask), HOME $HOME"
}

reproducible() {
  # Two clones of the commit at HEAD, at different paths, built one after
  # the other, the second by another builder, whose umask lets the group
  # write, with another HOME (when CI runs as root, nobody), must give the
  # same package, the same archive and the same release source tarball,
  # byte for byte. The clones hold what is committed, as CI's does: an
  # uncommitted change is not checked here. Each takes SOURCE_DATE_EPOCH
  # from its CHANGELOG, as the README shows, which a source tarball can
  # too: it has no git history.
  local root=$RUN_DIR/reproducible
  local first=$root/first second=$root/second-at-a-longer-path
  mkdir -p "$first" "$second"
  git clone --quiet . "$first/source"
  git clone --quiet . "$second/source"
  # The second builder reaches its own folder through this one.
  chmod o+x "$root"
  # Each build as its builder runs it, with the README's command for
  # SOURCE_DATE_EPOCH and the functions that run it.
  local build
  build="$(declare -f build_as_builder run_as_shown_in run_as_readme_shows with_path); build_as_builder \"\$@\""
  env HOME="$first" bash -euo pipefail -c "$build" bash 0022 "$first" "$source_date_epoch_command"
  sleep 1
  as_ordinary_user "$second" bash -euo pipefail -c "$build" bash 0002 "$second" "$source_date_epoch_command"
  local debs=("$first"/build/mean-report_*_*.deb "$second"/build/mean-report_*_*.deb)
  local archives=("$first"/build/mean_report-*.tar.gz "$second"/build/mean_report-*.tar.gz)
  local tarballs=("$first/tarball/mean_report-$VERSION.tar.gz" "$second/tarball/mean_report-$VERSION.tar.gz")
  sha256sum "${debs[@]}" "${archives[@]}" "${tarballs[@]}"
  cmp "${debs[@]}"
  cmp "${archives[@]}"
  cmp "${tarballs[@]}"
}

link_packages() {
  # Each link's package depends on just the libraries its program needs,
  # with GCC and Clang alike: the static program's on none, both links
  # that use the shared C library on it, and only the everything-shared
  # link on the C++ library too. Each is the program of a tree of its own:
  # the default build's, the static, dev and clang presets', and Clang's
  # linked shared.
  local name builds=()
  cmake -S . -B out/link-default -DBUILD_TESTING=OFF > /dev/null
  builds+=(out/link-default)
  for name in static dev clang; do
    cmake --preset "$name" -B "out/link-$name" -DBUILD_TESTING=OFF > /dev/null
    builds+=("out/link-$name")
  done
  cmake -S . -B out/link-clang-shared -DCMAKE_CXX_COMPILER=clang++ -DMEAN_REPORT_LINK=shared \
    -DBUILD_TESTING=OFF > /dev/null
  builds+=(out/link-clang-shared)
  for name in "${builds[@]}"; do
    cmake --build "$name"
  done
  local build depends copyright status=0
  for build in "${builds[@]}"; do
    make_package "$build"
    depends=$(dpkg-deb -f "$build"/mean-report_*_*.deb Depends)
    echo "Depends of the package of $build: ${depends:-nothing}"
    rm -rf "$build/copyright-check"
    dpkg-deb -x "$build"/mean-report_*_*.deb "$build/copyright-check"
    copyright=$(tr -s '\n ' '  ' < "$build/copyright-check/usr/share/doc/mean-report/copyright")
    case $build in
      out/link-static)
        [[ -z $depends ]] || { echo "that is not what the program needs"; status=1; }
        [[ $copyright == *'Comment: This build links into the program the GNU C library'* ]] ||
          { echo "its copyright file does not name the C library linked in"; status=1; }
        ;;
      out/link-default | out/link-clang)
        [[ $depends =~ $c_depends ]] || { echo "that is not what the program needs"; status=1; }
        [[ $copyright == *'Comment: This build links into the program the GNU C++ runtime (libstdc++, libgcc)'* ]] ||
          { echo "its copyright file does not name the C++ runtime linked in"; status=1; }
        ;;
      *)
        [[ $depends =~ $cxx_depends ]] || { echo "that is not what the program needs"; status=1; }
        [[ $copyright != *Comment:* ]] || { echo "its copyright file names code linked in, which it has none of"; status=1; }
        ;;
    esac
  done
  ((status == 0)) || return 1
  # Every link's package passes lintian, the static one with its override
  # of the one tag that this release's lintian gives a static program,
  # which an unused override would fail too.
  local debs=()
  for build in "${builds[@]}"; do
    debs+=("$build"/mean-report_*_*.deb)
  done
  lint_package "${debs[@]}"
  dpkg-deb --fsys-tarfile out/link-static/mean-report_*_*.deb | tar -xO ./usr/share/lintian/overrides/mean-report
  echo "lintian: the packages of every link are clean"
}

# INSTALL.md's commands for the Debian package: the release's source
# tarball of HEAD, made from the checkout in build-debian/; and, in the
# folder that holds it and nothing else of the checkout, its version from
# its name, the tarball as the source package's .orig.tar.gz, unpacked with
# its packaging as debian/, and the build dependencies and the build in the
# unpacked tree. They write no version, so that they run as shown for any.
debian_tarball_command='packaging/source-tarball.sh build-debian'
read -r debian_version_command <<'EOF'
tarballs=(mean_report-*.tar.gz) && if [ ${#tarballs[@]} -ne 1 ]; then echo "one tarball is needed here, not: ${tarballs[*]}" >&2; false; else version=$(basename "$tarballs" .tar.gz | cut -d- -f2); fi
EOF
read -r debian_unpack_command <<'EOF'
tar -xzf "mean_report-$version.tar.gz" && cp "mean_report-$version.tar.gz" "mean-report_$version.orig.tar.gz" && cp -r "mean_report-$version/packaging/debian" "mean_report-$version/debian"
EOF
read -r debian_enter_command <<'EOF'
cd "mean_report-$version"
EOF
debian_build_dependencies_command='sudo apt-get build-dep ./'
debian_build_command='dpkg-buildpackage -us -uc'

# Makes in the folder $1 the release's source tarball of HEAD,
# $1/mean_report-VERSION.tar.gz, and from it alone the .orig.tar.gz and
# the tree $1/mean_report-VERSION with debian/, with INSTALL.md's
# commands. $1 is a folder of its own, so INSTALL.md's making of one, which
# the as-printed job follows, is left out. Its version line must stop
# where the folder holds two tarballs.
debian_source_tree() {
  mkdir -p "$1"
  run_as_shown_in INSTALL.md "$debian_tarball_command" build-debian "$1" > /dev/null
  [[ -f $1/mean_report-$VERSION.tar.gz ]] ||
    { echo "INSTALL.md's command made no $1/mean_report-$VERSION.tar.gz"; return 1; }
  (
    cd "$1" || exit 1
    local version=
    run_as_shown_in "$OLDPWD/INSTALL.md" "$debian_version_command" || exit 1
    [[ $version == "$VERSION" ]] ||
      { echo "INSTALL.md's command takes the version '$version' from $1's tarball, not $VERSION"; exit 1; }
    run_as_shown_in "$OLDPWD/INSTALL.md" "$debian_unpack_command" || exit 1
    local second=mean_report-0.0.0.tar.gz said
    touch "$second"
    if said=$(run_as_shown_in "$OLDPWD/INSTALL.md" "$debian_version_command" 2>&1); then
      echo "INSTALL.md's version line went on with two tarballs in the folder: $said"
      exit 1
    fi
    rm "$second"
    [[ $said == *"mean_report-$VERSION.tar.gz"*"$second"* || $said == *"$second"*"mean_report-$VERSION.tar.gz"* ]] ||
      { echo "INSTALL.md's version line, with two tarballs in the folder, did not name them: $said"; exit 1; }
    echo "INSTALL.md's version line stops where the folder has two tarballs: ${said##*$'\n'}"
  )
}

# INSTALL.md's commands that build the Debian package, in the folder that
# holds the tarball, as the INSTALL.md $1 shows them.
build_as_install_shows() {
  # The version, as a reader who has just unpacked the tarball has it.
  local documentation=$1 version=
  run_as_shown_in "$documentation" "$debian_version_command" || return 1
  run_as_shown_in "$documentation" "$debian_enter_command" || return 1
  if [[ $(id -u) -eq 0 ]]; then
    # Root needs no sudo, which a machine may not have.
    run_as_shown_in "$documentation" "$debian_build_dependencies_command" sudo env || return 1
  else
    echo "not root, so dpkg-checkbuilddeps instead of: $debian_build_dependencies_command"
    dpkg-checkbuilddeps || return 1
  fi
  run_as_shown_in "$documentation" "$debian_build_command"
}

# INSTALL.md's Debian package, built from the release's source tarball of
# HEAD: a source package whose .orig.tar.gz is that tarball, whose
# debian/changelog and debian/copyright are the packaging's own (the
# latter packaging/copyright with a stanza for debian/), and a binary
# package whose program prints the report. sbuild in the debian-qa gate
# runs its tests; here they are left out.
debian_package() {
  # lintian takes a line of a source file longer than 512 characters for
  # one that is not really source; a long table row is the likeliest. It
  # counts the newline too: a line of 512 characters is one too many.
  local long
  long=$(git ls-files -z |
           LC_ALL=C xargs -0 awk 'length >= 512 { print FILENAME ":" FNR ": " length " bytes and a newline" }')
  if [[ -n $long ]]; then
    echo "$long"
    echo "lines longer than lintian's 512 bytes, their newline counted, in the source package"
    return 1
  fi
  install_missing build-essential debhelper
  local root=$RUN_DIR/debian-package
  rm -rf "$root"
  debian_source_tree "$root"
  local tarball=$root/mean_report-$VERSION.tar.gz tree=$root/mean_report-$VERSION
  [[ -d $tree/debian ]] || { echo "$tree has no debian/"; return 1; }
  # In the folder of the tarball, as a distribution has it: no git on
  # PATH, and the checkout out of reach of the commands. apt-get build-dep
  # finds every build dependency installed (install_missing and the
  # prerequisites install them first, as apt asks before it installs and
  # the run has no one to answer); as another user than root, dpkg's own
  # check of them is run instead.
  local documentation=$PWD/INSTALL.md no_git
  no_git=$(path_without_git "$root/bin")
  (cd "$root" && PATH=$no_git DEB_BUILD_OPTIONS=nocheck build_as_install_shows "$documentation") \
    > "$root/build.log" 2>&1 || { tail -n 40 "$root/build.log"; echo "the Debian build as INSTALL.md shows it failed"; return 1; }
  grep -E '^0 upgraded, 0 newly installed|^not root' "$root/build.log"
  local dsc=$root/mean-report_$DEBIAN_VERSION.dsc orig=$root/mean-report_$VERSION.orig.tar.gz
  grep -F " mean-report_$VERSION.orig.tar.gz" "$dsc" > /dev/null ||
    { cat "$dsc"; echo "$dsc does not name mean-report_$VERSION.orig.tar.gz"; return 1; }
  cmp "$tarball" "$orig"
  # The tracked files under mean_report-<version>/, less the CI's, the
  # settings of clang-format and clang-tidy and git's own files.
  local top=mean_report-$VERSION expected packed
  expected=$(git ls-files |
               grep -Ev '^(\.ci/|\.gitlab-ci\.yml$|\.clang-format$|\.clang-tidy$|\.gitattributes$|\.gitignore$)' |
               sort)
  packed=$(tar --list --gzip --file "$tarball" | sed -n "s|^$top/\(.*[^/]\)\$|\1|p" | sort)
  if ! diff <(echo "$expected") <(echo "$packed"); then
    echo "$tarball does not hold the tracked files less .ci/, .gitlab-ci.yml, .clang-*, .gitattributes, .gitignore (< expected, > in it)"
    return 1
  fi
  [[ $(sed -n 's/^Format: //p' "$dsc") == '3.0 (quilt)' ]] || { echo "$dsc is not 3.0 (quilt)"; return 1; }
  local unpacked=$root/unpacked
  dpkg-deb -x "$root/mean-report_${DEBIAN_VERSION}_$(dpkg --print-architecture).deb" "$unpacked"
  "$unpacked/usr/bin/mean_report" > "$root/report.out"
  expect_report "$root/report.out"
  zcat "$unpacked/usr/share/doc/mean-report/changelog.Debian.gz" | cmp - packaging/debian/changelog
  if ! diff -u packaging/copyright <(sed '/^Files: debian\/\*$/,/^$/d' packaging/debian/copyright); then
    echo "packaging/debian/copyright is not packaging/copyright with a stanza for debian/* (< the one, > the other)"
    return 1
  fi
  cmp packaging/debian/copyright "$unpacked/usr/share/doc/mean-report/copyright"
  echo "$dsc: 3.0 (quilt), from $orig, the source tarball; its package prints the report"
}

# Runs the whole suite of the build tree $1, with the options $2...,
# showing its summary, or all of its output if it fails.
quiet_ctest() {
  local dir=$1 log=$1/ctest.log
  shift
  if ! ctest --test-dir "$dir" "$@" --output-on-failure --no-tests=error -j "$JOBS" > "$log"; then
    cat "$log"
    return 1
  fi
  tail -n 3 "$log"
}

# The generators beside the README's build, whose own tests check plain
# cpack and the archive: the source package and a Ninja Multi-Config tree,
# each in a tree of its own.
generators() {
  source_package
  multi_config
}

# The source package, made in a clean clone with what building and
# packaging leave in a checkout, must hold the files git tracks, and
# nothing else, and configure, build and pass its tests where it is
# unpacked: but for the tests of configure, which configure fresh trees of
# the same files and read nothing of this build, and which the readme gate
# runs.
source_package() {
  local root=$RUN_DIR/source-package
  local checkout=$root/checkout leftover
  rm -rf "$root"
  git clone --quiet . "$checkout"
  for leftover in build build-windows out/dev debian "obj-$(dpkg-architecture -qDEB_HOST_MULTIARCH)"; do
    mkdir -p "$checkout/$leftover"
    touch "$checkout/$leftover/leftover"
  done
  # A build tree of any name, as cmake -B gives it, inside the checkout.
  cmake -S "$checkout" -B "$checkout/tree" -DBUILD_TESTING=OFF > /dev/null
  (cd "$checkout/tree" && cpack --config CPackSourceConfig.cmake)
  local top=mean_report-$VERSION-tree
  local tarball=$checkout/tree/$top.tar.gz
  tar --extract --gzip --file "$tarball" --directory "$root"
  cmake -S "$root/$top" -B "$root/build" -DMEAN_REPORT_CONFIGURE_TESTS=OFF > "$root/configure.log" ||
    { cat "$root/configure.log"; return 1; }
  cmake --build "$root/build" > "$root/build.log" || { tail -n 40 "$root/build.log"; return 1; }
  quiet_ctest "$root/build"
  git -C "$checkout" ls-files | sort > "$root/tracked"
  tar --list --gzip --file "$tarball" > "$root/listing"
  sed -n "s|^$top/\(.*[^/]\)\$|\1|p" "$root/listing" | sort > "$root/packed"
  if ! diff "$root/tracked" "$root/packed"; then
    echo "$tarball does not hold the tracked files alone (< tracked, > in the tarball)"
    return 1
  fi
  echo "$tarball: the tracked files, under $top/; configured, built and tested unpacked"
}

# The tests' Ninja Multi-Config case, generator_multi_config, which a tree
# runs where it is configured with MEAN_REPORT_GENERATOR_TESTS: it needs
# nothing of the tree's own build.
multi_config() {
  local dir=out/generators
  rm -rf "$dir"
  mkdir -p out
  cmake -S . -B "$dir" -DMEAN_REPORT_GENERATOR_TESTS=ON > "$dir.log" 2>&1 || { cat "$dir.log"; return 1; }
  ctest --test-dir "$dir" -R '^generator_multi_config$' --no-tests=error --output-on-failure
}
