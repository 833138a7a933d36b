# shellcheck shell=bash
# The gates of Debian's own tools on the packaging in packaging/debian: its
# QA, and debhelper's cross build, and their helpers; sourced by .ci/gate,
# and by .ci/debian_qa.sh, which the QA gate runs.

# What the QA system has, besides a minimal system: sbuild and autopkgtest
# with their unshare backends (which need uidmap, iproute2 for the
# network namespace and arch-test for i386), piuparts, lintian, blhc,
# wrap-and-sort (devscripts), reprotest with faketime for its time
# variation and diffoscope to show a difference, git for the source
# tarball, and what builds the package in place.
qa_packages=(sbuild mmdebstrap uidmap iproute2 arch-test autopkgtest piuparts debootstrap lintian
             blhc devscripts reprotest faketime diffoscope-minimal passwd git ca-certificates
             build-essential debhelper cmake libgtest-dev locales)

# The version and the distribution of the package built for the release
# $1, as backports name theirs: each release's below the next one's, so
# that an upgrade from one release to the next replaces it.
release_package_version() {
  case $1 in
    debian-12) echo "$DEBIAN_VERSION~deb12 bookworm" ;;
    debian-13) echo "$DEBIAN_VERSION~deb13 trixie" ;;
    *) echo "$DEBIAN_VERSION unstable" ;;
  esac
}

# Runs lintian --pedantic, info and experimental tags shown, on the files
# $2..., and fails on every error and warning, and on every other tag that
# the list $1 does not name. The list has one tag a line, with its reason
# after a colon; a tag with a word after it, as "unused-override
# some-tag", is accepted only where that word begins what lintian says
# after the tag.
lintian_accepted() {
  local list=$1 output line severity tag key reason failed=0
  shift
  local malformed entries
  local -A reasons
  malformed=$(sed -n '/^#/d; /^$/d; /^[a-z0-9][a-z0-9+.-]*\( [a-z0-9][a-z0-9+.-]*\)\?: *..*$/d; p' "$list")
  if [[ -n $malformed ]]; then
    echo "$malformed"
    echo "$list: every line names a tag, perhaps with a word after it, and its reason, as 'tag: reason'"
    return 1
  fi
  entries=$(sed -n '/^[a-z0-9]/p' "$list")
  while IFS= read -r line; do
    reason=${line#*:}
    reasons[${line%%:*}]=${reason#"${reason%%[! ]*}"}
  done <<<"$entries"
  output=$(lintian --pedantic --display-info --display-experimental --tag-display-limit=0 \
             --fail-on none "$@" 2>&1) || { echo "$output"; echo "lintian failed to run"; return 1; }
  while IFS= read -r line; do
    if [[ $line =~ ^([EWIPX]):\ [^:]+:\ ([a-z0-9][a-z0-9+.-]*)(\ ([^ ]+))? ]]; then
      severity=${BASH_REMATCH[1]}
      tag=${BASH_REMATCH[2]}
      key=$tag
      if [[ -z ${reasons[$key]+set} && -n ${BASH_REMATCH[4]} ]]; then
        key="$tag ${BASH_REMATCH[4]}"
      fi
      if [[ $severity == [EW] ]]; then
        echo "FAILS (an error or warning): $line"
        failed=1
      elif [[ -n ${reasons[$key]+set} ]]; then
        echo "accepted (${reasons[$key]}): $line"
      else
        echo "FAILS (not in $list): $line"
        failed=1
      fi
    elif [[ -n $line && $line != 'running with root privileges is not recommended!' ]]; then
      echo "$line"
    fi
  done <<<"$output"
  if ((failed)); then
    return 1
  fi
  echo "lintian: no tag but those accepted in $list, on $*"
}

# What a tree holds, to compare it before and after a build: every entry's
# type, mode, size and path, and every file's checksum, but no times.
tree_contents() {
  (cd "$1" && find . -printf '%y %m %s %p\n' | sort && find . -type f -print0 | sort -z |
     xargs -0 sha256sum)
}

# Unpacks the source package $2 in $1/in-place and builds it there, with
# debian/rules clean after the build; the tree must then be as it was,
# every file's type, mode, size and checksum, so that a second build, as
# Debian's builds twice in a row make it, starts from what the first did.
# The tests, which sbuild has run, are left out.
build_in_place() {
  local qa=$1 dsc=$2 tree=$1/in-place/src
  rm -rf "$qa/in-place"
  as_user mkdir "$qa/in-place"
  (cd "$qa/in-place" && as_user dpkg-source -x "../$dsc" src > /dev/null 2>&1)
  tree_contents "$tree" > "$qa/in-place/before"
  (cd "$tree" && as_user env DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -b -us -uc -j"$JOBS" &&
     as_user debian/rules clean) \
    > "$qa/in-place/build.log" 2>&1 ||
    { tail -n 40 "$qa/in-place/build.log"; echo "the build in place failed"; return 1; }
  tree_contents "$tree" > "$qa/in-place/after"
  if ! diff -u "$qa/in-place/before" "$qa/in-place/after"; then
    echo "the build and debian/rules clean left the tree changed"
    return 1
  fi
  echo "a build, then debian/rules clean: the tree is as before"
}

# reprotest's variations, all but the two that this system cannot give a
# build: another user and group, for which reprotest needs sudo and a
# second user, and another order of the files in a directory, which takes
# disorderfs, a FUSE file system. The kernel (setarch) and the host and
# domain name (a user namespace of the builder's) vary.
reprotest_variations=+all,-user_group,-fileordering

# The first $1 processors that this shell may run on, as taskset -c names
# them.
first_cpus() {
  local allowed range cpu low high chosen=()
  allowed=$(taskset -pc $$) || return 1
  allowed=${allowed##*: }
  for range in ${allowed//,/ }; do
    low=${range%-*}
    high=${range#*-}
    for ((cpu = low; cpu <= high && ${#chosen[@]} < $1; cpu++)); do
      chosen+=("$cpu")
    done
  done
  (IFS=,; echo "${chosen[*]}")
}

# Writes to the folder $1 a taskset for reprotest. reprotest picks the
# processors of a build by number, from 0 to one less than nproc, and pins
# the build to them with taskset -a -c LIST: where this job may run on
# other processors (a runner's container held to processors 6 and 7, say),
# taskset refuses those. This taskset takes LIST's numbers as places among
# the processors that it may run on, and passes anything else on as it is.
write_taskset_shim() {
  mkdir -p "$1"
  cat > "$1/taskset" <<'EOF'
#!/bin/bash
set -euo pipefail
if (($# > 3)) && [[ $1 == -a && $2 == -c ]]; then
  allowed=$(/usr/bin/taskset -pc $$)
  allowed=${allowed##*: }
  cpus=()
  for range in ${allowed//,/ }; do
    for ((cpu = ${range%-*}; cpu <= ${range#*-}; cpu++)); do
      cpus+=("$cpu")
    done
  done
  IFS=, read -r -a places <<<"$3"
  chosen=()
  for place in "${places[@]}"; do
    chosen+=("${cpus[place]}")
  done
  exec /usr/bin/taskset -a -c "$(IFS=,; echo "${chosen[*]}")" "${@:4}"
fi
exec /usr/bin/taskset "$@"
EOF
  chmod 0755 "$1" "$1/taskset"
}

# Builds the source package $2 twice with reprotest, in $1/reprotest, here
# (its null backend) and without the tests, which sbuild has run: the
# second build varied in every way of reprotest_variations. reprotest
# must say that the reproduction succeeded, and its packages, $3 among
# them, must be sbuild's. reprotest pins each build to processors of its
# own choice among those it may run on, which are JOBS of them: the first
# build to --min-cpus, half of them, the second to more.
reprotest_package() {
  local qa=$1 dsc=$2 sbuild_deb=$3 dir=$1/reprotest cpus status=0
  cpus=$(first_cpus "$JOBS")
  rm -rf "$dir"
  as_user mkdir "$dir"
  write_taskset_shim "$dir/bin"
  (cd "$qa" && as_user env PATH="$dir/bin:$PATH" taskset -c "$cpus" reprotest --verbosity=1 \
     --min-cpus=$(((JOBS + 1) / 2)) --variations="$reprotest_variations" --store-dir="$dir/artifacts" \
     --auto-preset-expr='_.str_replace.build_command("dpkg-buildpackage", "DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage")' \
     "$dsc" -- null) > "$dir/reprotest.log" 2>&1 || status=$?
  grep -E '^INFO:reprotest.build:[A-Z_]+ variation' "$dir/reprotest.log" || true
  if ((status != 0)) || ! grep -x 'Reproduction successful' "$dir/reprotest.log"; then
    tail -n 80 "$dir/reprotest.log"
    echo "reprotest: the builds of $dsc are not the same (exit status $status)"
    return 1
  fi
  # The checksums of the packages of both builds, which sbuild's must have.
  local sums=$dir/artifacts/SHA256SUMS
  if ! grep -E "^[0-9a-f]{64}  \./$sbuild_deb\$" "$sums"; then
    cat "$sums"
    echo "reprotest made no $sbuild_deb"
    return 1
  fi
  if ! (cd "$qa" && sha256sum --check --strict "$sums"); then
    echo "reprotest's packages are not sbuild's"
    return 1
  fi
  echo "reprotest: the varied build gives the packages of the first, which are sbuild's"
}

# Run in the Debian 12 system of the upgrade check: installs /old.deb,
# dist-upgrades the system to the suite $1, with the local archive /new at
# hand, and checks that the package is then the version $2 and prints the
# report.
upgrade_in_system() {
  export DEBIAN_FRONTEND=noninteractive
  local installed
  apt-get install -y /old.deb > /dev/null
  installed=$(dpkg-query -W -f "\${Version}" mean-report)
  echo "installed on Debian 12: mean-report $installed"
  sed -i "s/ bookworm / $1 /; s/ bookworm-/ $1-/" /etc/apt/sources.list
  echo "deb [trusted=yes] file:/new ./" > /etc/apt/sources.list.d/new.list
  apt-get update > /dev/null
  apt-get full-upgrade -y > /dev/null
  installed=$(dpkg-query -W -f "\${Version}" mean-report)
  echo "after the dist-upgrade to $1: mean-report $installed"
  if [[ $installed != "$2" ]]; then
    return 1
  fi
  mean_report > /tmp/report
  cmp /expected_report /tmp/report
  echo "mean_report prints the report"
}

# Builds Debian 12's package from the source package $3 and checks, in a
# fresh Debian 12 system, that a dist-upgrade to this release replaces it
# with this release's package, $4, of the version $5, which then prints
# the report that the file $7 holds. The systems come from the archive $2,
# and sbuild's from the folder $6; the work is done in $1.
upgrade_from_debian_12() {
  local qa=$1 mirror=$2 dsc=$3 new=$4 package_version=$5 tarballs=$6 report=$7 old_version
  local system=$1/upgrade archives bookworm
  archives=$(debian_archives bookworm "$mirror")
  mapfile -t bookworm <<<"$archives"
  read -r old_version _ <<<"$(release_package_version debian-12)"
  # Debian 12's source package, built in a clean Debian 12 system, without
  # its tests, which the Debian 12 gates run.
  rm -rf "$qa/debian-12"
  as_user mkdir "$qa/debian-12"
  (cd "$qa/debian-12" && as_user dpkg-source -x "../$dsc" src > /dev/null 2>&1 &&
     cd src && as_user sed -i "1s/^mean-report ([^)]*) [a-z]*;/mean-report ($old_version) bookworm;/" debian/changelog &&
     as_user dpkg-source -b . > /dev/null)
  as_user mmdebstrap --variant=buildd --arch=amd64 bookworm "$tarballs/bookworm-amd64.tar" \
    "${bookworm[@]}" > "$qa/debian-12/tarball.log" 2>&1 || { tail -n 30 "$qa/debian-12/tarball.log"; return 1; }
  (cd "$qa/debian-12" &&
     as_user env DEB_BUILD_OPTIONS=nocheck sbuild --chroot-mode=unshare --dist=bookworm \
       --arch=amd64 --profiles=nocheck --no-run-lintian --no-run-piuparts --no-run-autopkgtest \
       --jobs="$JOBS" --nolog "mean-report_$old_version.dsc") > "$qa/debian-12/sbuild.log" 2>&1 ||
    { tail -n 40 "$qa/debian-12/sbuild.log"; echo "sbuild for Debian 12 failed"; return 1; }
  local old=$qa/debian-12/mean-report_${old_version}_amd64.deb

  # Debian 12 with that package, then upgraded to this release, where a
  # local archive holds this release's package.
  mmdebstrap --variant=apt bookworm "$system" "${bookworm[@]}" > "$qa/upgrade.log" 2>&1 ||
    { tail -n 30 "$qa/upgrade.log"; return 1; }
  mkdir "$system/new"
  cp "$old" "$system/old.deb"
  cp "$report" "$system/expected_report"
  cp "$new" "$system/new/"
  (cd "$system/new" && dpkg-scanpackages . > Packages 2>/dev/null)
  local status=0
  chroot "$system" bash -euo pipefail -c "$(declare -f upgrade_in_system); upgrade_in_system \"\$@\"" \
    bash "$(debian_suite)" "$package_version" >> "$qa/upgrade.log" 2>&1 || status=$?
  grep -E '^(installed|after|mean_report)' "$qa/upgrade.log" || true
  rm -rf --one-file-system "$system"
  if ((status != 0)); then
    tail -n 30 "$qa/upgrade.log"
    echo "the dist-upgrade did not replace Debian 12's package with $package_version"
    return 1
  fi
}

# The gate: the QA tools, installed in the job's container, which is a
# clean system of the release, run .ci/debian_qa.sh. sbuild, autopkgtest
# and piuparts build and test in clean systems of their own, which they
# make from the archive, as Debian runs them.
debian_qa() {
  local mirror
  install_missing "${qa_packages[@]}"
  # autopkgtest's unshare backend binds the machine's /dev/console into its
  # test system, and a container has none: here it is /dev/null, as where
  # no one reads a console.
  if [[ ! -e /dev/console ]]; then
    touch /dev/console
    mount --bind /dev/null /dev/console
  fi
  mirror=$(debian_mirror)
  bash .ci/debian_qa.sh "$mirror"
}

# Passes if ctest in the build tree $1 fails and says $2; $3 names the
# tree in the message otherwise.
expect_ctest_failure() {
  local log=$1/expected-failure.log
  if ctest --test-dir "$1" --output-on-failure --no-tests=error > "$log" 2>&1; then
    cat "$log"
    echo "ctest passed in $3"
    return 1
  fi
  if ! grep -F -- "$2" "$log"; then
    cat "$log"
    echo "ctest in $3 failed without saying '$2'"
    return 1
  fi
}

# Builds the release's source tarball of HEAD with the Debian packaging
# in packaging/debian for arm64, as debhelper builds for another
# architecture: with no toolchain file and no emulator, and with nocheck.
# The debian-qa gate checks the packages; this one, the build tree
# debhelper leaves.
debhelper_builds() {
  install_missing build-essential debhelper g++-aarch64-linux-gnu libc6:arm64 libstdc++6:arm64
  local root=$RUN_DIR/debhelper log tree
  debian_source_tree "$root"
  tree=$root/mean_report-$VERSION
  log=$root/arm64.log
  (cd "$tree" && dpkg-buildpackage -b -us -uc -aarm64 -Pcross,nocheck) > "$log" 2>&1 ||
    { tail -n 60 "$log"; echo "dpkg-buildpackage -aarm64 -Pcross,nocheck failed"; return 1; }
  local build
  # The cross build has no emulator and was built with nocheck. debhelper
  # 13.12 and later turn nocheck into BUILD_TESTING off: there ctest must
  # fail, as it does in a tree with no test, rather than pass having run
  # nothing, and the tree is then built with the tests, as without nocheck.
  # Older debhelper leaves the tests on and only skips running them. Either
  # way ctest must then fail, saying that no emulator is set.
  build=$tree/obj-$(dpkg-architecture -aarm64 -qDEB_HOST_MULTIARCH 2>/dev/null)
  case $(sed -n 's/^BUILD_TESTING:BOOL=//p' "$build/CMakeCache.txt") in
    OFF)
      echo "debhelper configured the nocheck cross build with BUILD_TESTING off"
      expect_ctest_failure "$build" 'No tests were found' "the nocheck cross build, which has no tests"
      cmake "$build" -DBUILD_TESTING=ON > "$root/cross-configure.log"
      cmake --build "$build" > "$root/cross-build.log" 2>&1 ||
        { tail -n 40 "$root/cross-build.log"; return 1; }
      ;;
    ON)
      echo "debhelper left BUILD_TESTING on in the nocheck cross build, and ran no test"
      if grep -E 'tests passed|tests failed' "$root/arm64.log"; then
        echo "debhelper ran tests in the nocheck cross build"
        return 1
      fi
      ;;
    *)
      echo "the nocheck cross build's CMakeCache.txt has no BUILD_TESTING"
      return 1
      ;;
  esac
  expect_ctest_failure "$build" 'with no emulator, so its tests cannot' \
    "the cross build, which has no emulator"
}
