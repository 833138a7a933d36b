#!/usr/bin/env bash
# usage: .ci/debian_qa.sh MIRROR
#
# Debian's own QA of the packaging, as Salsa CI and debci run it on every
# package. Run by the debian-qa gate as root in its job's container, a
# clean system of the release under test, from a clone of the commit under
# test, with MIRROR the Debian archive to build from. An ordinary user with subordinate ids, as sbuild and autopkgtest
# want, does the building and testing; root runs piuparts.
set -euo pipefail
# A command substitution stops at its first failing command too.
shopt -s inherit_errexit
cd "$(dirname "${BASH_SOURCE[0]}")/.."
top=$PWD
source .ci/lib.sh
source .ci/package_gates.sh
source .ci/debian_gates.sh
mirror=$1
suite=$(debian_suite)
# The build and test systems have the release's updates and security
# archives too, as an installed Debian has them.
archives=$(debian_archives "$suite" "$mirror")
mapfile -t sources <<<"$archives"
release=$(debian_release)
user=builder
home=/home/$user
qa=$home/qa
read -r package_version distribution <<<"$(release_package_version "$release")"

if ! id "$user" > /dev/null 2>&1; then
  useradd --create-home "$user"
  usermod --add-subuids 100000-165535 --add-subgids 100000-165535 "$user"
fi
as_user() {
  runuser -u "$user" -- env HOME="$home" JOBS="$JOBS" PATH="$PATH" "$@"
}
step() {
  printf '\n--- %s (%d s into debian-qa)\n' "$*" "$SECONDS"
}

# Apt in the new systems is told not to check the date of testing's
# Release file, which the archive can let pass between two updates.
apt_options=()
if [[ $suite == testing ]]; then
  apt_options=(--aptopt='Acquire::Check-Valid-Until "false"')
fi

step "the source package $package_version for $distribution, from the release's source tarball"
rm -rf "$qa"
as_user mkdir -p "$qa" "$home/.cache/sbuild"
# Made as INSTALL.md shows, by root, whose checkout this is; the user then
# takes over the tarball, the .orig.tar.gz and the tree unpacked from it.
debian_source_tree "$qa"
tarball=$qa/mean_report-$VERSION.tar.gz
tree=$qa/mean_report-$VERSION
chown -R "$user": "$qa"
echo "$tarball, unpacked in $tree with debian/"
cd "$tree"
as_user sed -i "1s/^mean-report ([^)]*) [a-z]*;/mean-report ($package_version) $distribution;/" debian/changelog
head -n 1 debian/changelog
# The newest Policy that this release's lintian knows: an older release's
# package declares that one, where the packaging follows a newer Policy.
known_policy=$(perl -MJSON::PP -0777 -ne 'print decode_json($_)->{releases}[0]{version} =~ s/\.0$//r' \
                 /usr/share/lintian/data/debian-policy/releases.json)
declared_policy=$(sed -n 's/^Standards-Version: //p' debian/control)
if dpkg --compare-versions "$declared_policy" gt "$known_policy"; then
  as_user sed -i "s/^Standards-Version: .*/Standards-Version: $known_policy/" debian/control
  echo "Standards-Version $known_policy, the newest Policy this release's lintian knows ($declared_policy in packaging/debian)"
fi
# Debian 12's wrap-and-sort sorts debhelper-compat in among the other
# build dependencies; Debian 13's and later put it first, as the packaging
# does.
if [[ $release == debian-12 ]]; then
  echo "wrap-and-sort: not checked on Debian 12, whose order of build dependencies later releases changed"
else
  rewrapped=$(as_user wrap-and-sort --wrap-always --short-indent --trailing-comma --dry-run)
  if [[ -n $rewrapped ]]; then
    echo "wrap-and-sort -ast would change the packaging:"
    echo "$rewrapped"
    exit 1
  fi
  echo "wrap-and-sort -ast changes nothing"
fi
as_user dpkg-source -b . > /dev/null
cd "$qa"
dsc=mean-report_$package_version.dsc
ls -l "$dsc"
grep -E "^ [0-9a-f]{64} [0-9]+ mean-report_$VERSION\.orig\.tar\.gz\$" "$dsc" ||
  { cat "$dsc"; echo "$dsc does not name mean-report_$VERSION.orig.tar.gz"; exit 1; }
# Made for reprotest's locale variation, which builds in Estonian.
localedef -i et_EE -f UTF-8 et_EE.UTF-8

step "clean build systems of $suite for amd64 and i386, and piuparts' minimal one"
# piuparts takes a gzipped tarball of a minimal system, made by root, and
# writes that system's sources.list anew: the suite from --mirror, the
# updates and security archives from --extra-repo.
make_tarball() {
  case $1 in
    piuparts)
      mmdebstrap --variant=minbase "${apt_options[@]}" "$suite" "$qa/piuparts-base.tar.gz" "${sources[@]}"
      ;;
    *)
      as_user mmdebstrap --variant=buildd --arch="$1" "${apt_options[@]}" "$suite" \
        "$home/.cache/sbuild/$suite-$1.tar" "${sources[@]}"
      ;;
  esac > "$qa/tarball-$1.log" 2>&1 || { tail -n 30 "$qa/tarball-$1.log"; return 1; }
}
run_parallel make_tarball amd64 i386 piuparts

# Builds the source package with sbuild for the architecture $1, as the
# options $2... ask; blhc must find every compile and link line of the log
# hardened for that architecture, which it is told: it would take a cross
# build's log for one of the build machine.
sbuild_package() {
  local name=$1 log
  shift
  local build_arch=$name
  [[ $name == arm64 ]] && build_arch=amd64
  # The build system is the suite's; the distribution, as in the changelog.
  if ! as_user sbuild --chroot-mode=unshare --chroot="$suite-$build_arch" --dist="$distribution" \
         --no-run-lintian --no-run-piuparts --no-run-autopkgtest --jobs="$JOBS" --nolog "$@" "$dsc" \
         > "$qa/sbuild-$name.log" 2>&1; then
    tail -n 60 "$qa/sbuild-$name.log"
    echo "sbuild $name failed"
    return 1
  fi
  log=$qa/sbuild-$name.log
  grep -E '^Status: successful' "$log"
  local report
  report=$(blhc --all --buildd --arch="$name" "$log") || { echo "$report"; echo "blhc: the $name build"; return 1; }
  [[ -z $report ]] || { echo "$report"; echo "blhc: the $name build"; return 1; }
  echo "$name: built by sbuild in a clean $suite system; blhc --all reports nothing"
}

# The builds of each architecture: amd64 with the source and the tests,
# i386 with the tests, whose configure must choose SSE2, and arm64 cross
# with nocheck.
qa_build() {
  case $1 in
    amd64)
      sbuild_package amd64 --arch=amd64 --source
      grep -E '^100% tests passed, 0 tests failed out of [0-9]+' "$qa/sbuild-amd64.log"
      ;;
    i386)
      sbuild_package i386 --arch=i386
      grep -E '^100% tests passed, 0 tests failed out of [0-9]+' "$qa/sbuild-i386.log"
      local mended
      mended=$(sse2_mended)
      grep -F -- "$mended" "$qa/sbuild-i386.log"
      ;;
    arm64)
      sbuild_package arm64 --build=amd64 --host=arm64 --profiles=cross,nocheck
      ;;
  esac
}

step "sbuild: amd64 with the source and the tests, i386 with the tests, arm64 cross with nocheck"
run_parallel qa_build amd64 i386 arm64
# As a distribution configures it: the release's dpkg-buildflags, not the
# project's hardening, and the C++ runtime shared, which the packages
# depend on.
grep -F -- '-DMEAN_REPORT_HARDENING=OFF -DMEAN_REPORT_LINK=shared' "$qa/sbuild-amd64.log" > /dev/null
# The build systems have no git: the source tarball configures, builds and
# passes its tests without it, and a use of git hidden in the build fails.
for arch in amd64 i386; do
  installed=$(sed -n 's/^Package versions: //p' "$qa/sbuild-$arch.log")
  if [[ -z $installed ]]; then
    echo "sbuild-$arch.log lists no package versions of the build system"
    exit 1
  fi
  if grep -E '^git(-[a-z-]+)?_' <<<"${installed// /$'\n'}"; then
    echo "the $arch build system has git"
    exit 1
  fi
  echo "$arch: the build system has no git"
done
for arch in amd64 i386 arm64; do
  deb=mean-report_${package_version}_$arch.deb
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]]
  depends=$(dpkg-deb -f "$deb" Depends)
  if [[ ! $depends =~ (^|\ )libstdc\+\+6\ \(\>=\ [0-9.]+\) ]]; then
    echo "$deb depends on '$depends', not on libstdc++6"
    exit 1
  fi
  echo "$deb: Depends: $depends"
done

step "lintian --pedantic on the source and the binary packages"
lintian_accepted "$top/.ci/lintian-accepted" "$qa/mean-report_${package_version}_amd64.changes" \
  "$qa/mean-report_${package_version}_i386.changes" "$qa/mean-report_${package_version}_arm64.changes"

step "autopkgtest against the amd64 package, in a clean $suite system"
if ! as_user autopkgtest --apt-upgrade "mean-report_${package_version}_amd64.deb" "$dsc" -- \
       unshare --release "$suite" --arch amd64 --tarball "$home/.cache/sbuild/$suite-amd64.tar" \
       > "$qa/autopkgtest.log" 2>&1; then
  tail -n 60 "$qa/autopkgtest.log"
  echo "autopkgtest failed"
  exit 1
fi
sed -n '/@@@@@@@@@@@@@@@@@@@@ summary/,$p' "$qa/autopkgtest.log"

step "piuparts: install, remove and purge in a clean $suite system"
if ! piuparts --basetgz="$qa/piuparts-base.tar.gz" --distribution="$suite" --mirror="$mirror" \
       --extra-repo="${sources[1]}" --extra-repo="${sources[2]}" \
       "mean-report_${package_version}_amd64.deb" > "$qa/piuparts.log" 2>&1; then
  grep -E '^[0-9hms.]+ (ERROR|FAIL)' "$qa/piuparts.log" | head -n 40
  tail -n 20 "$qa/piuparts.log"
  echo "piuparts failed"
  exit 1
fi
tail -n 1 "$qa/piuparts.log"

step "a build in place, then debian/rules clean, which must leave the tree as it was"
build_in_place "$qa" "$dsc"

step "reprotest: a second build varied in every way this system can vary, the same package as sbuild's"
reprotest_package "$qa" "$dsc" "mean-report_${package_version}_amd64.deb"

if [[ $release == debian-13 ]]; then
  step "the upgrade from Debian 12's package to this one"
  upgrade_from_debian_12 "$qa" "$mirror" "$dsc" "mean-report_${package_version}_amd64.deb" \
    "$package_version" "$home/.cache/sbuild" "$top/tests/expected_report.txt"
fi
echo
echo "debian-qa: $package_version passed on $suite"
