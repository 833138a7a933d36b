# Gates that run every other gate on a fresh minimal system of another
# Debian release, made from Debian's archive with mmdebstrap, with the
# commit under test cloned into it; sourced by .ci/run. The machine's own
# release is the one the other gates run on.

# The Debian archive that this machine's apt uses, for the new systems.
debian_mirror() {
  local mirrors mirror
  mirrors=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 'Label: Debian') ||
    return 1
  mirror=${mirrors%%$'\n'*}
  if [[ -z $mirror ]]; then
    echo "this machine's apt has no Debian archive to make a system of another release from" >&2
    return 1
  fi
  echo "$mirror"
}

# The Debian security archive that this machine's apt uses. It is read
# from the Release files that apt would fetch, not from the indices it
# has: testing-security has none while it is empty.
debian_security_mirror() {
  local uris mirror
  uris=$(apt-get update --print-uris) || return 1
  mirror=$(sed -n "s|^'\(.*/\)dists/[^/]*-security/InRelease' .*|\1|p" <<<"$uris" | head -n 1)
  if [[ -z $mirror ]]; then
    echo "this machine's apt has no Debian security archive to make a system of another release from" >&2
    return 1
  fi
  echo "$mirror"
}

# The archives of the Debian suite $1, one sources.list line each, as an
# installed Debian's apt has them: the suite and its updates from the
# Debian archive $2, and its security updates from the security archive
# that this machine's apt uses. Every system and build system that the
# gates make has these.
debian_archives() {
  local suite=$1 mirror=$2 security
  security=$(debian_security_mirror) || return 1
  printf 'deb %s %s main\n' "$mirror" "$suite" "$mirror" "$suite-updates" "$security" "$suite-security"
}

# Installs what make_system and in_system need here: mmdebstrap, mount and
# pivot_root, which util-linux-extra has from util-linux 2.41 on (Debian
# testing), and util-linux before.
install_system_tools() {
  install_missing mmdebstrap mount
  if ! command -v pivot_root > /dev/null; then
    install_missing util-linux-extra
  fi
}

# Named in .ci/lib.sh.
MADE_SYSTEM_MARKER=/etc/mean-report-ci-system

# Whether this machine is fresh and is thrown away after the run, so that
# a gate may set up here what it would set up in a system of its own: a
# system that make_system made, or a CI job's container, as the
# THROWAWAY_MACHINE=yes of .gitlab-ci.yml says. CI=true alone does not say
# it: a CI service's shell runner, or a landing check, sets it on a
# machine that is kept.
throwaway_machine() {
  [[ -e $MADE_SYSTEM_MARKER || ${THROWAWAY_MACHINE:-} == yes ]]
}

# Makes a fresh minimal system of the Debian suite $1 at $2 from Debian's
# archives (debian_archives), with the packages $3... and none that they
# only recommend, and clones the commit at HEAD into its /root/source.
# Testing's Release file can be past the date it is valid until, between
# two updates of the archive; apt in that system is told not to check the
# date. apt there waits for dpkg's lock as apt_get does here.
make_system() {
  local suite=$1 tree=$2 mirror archives
  local options=(--aptopt='APT::Install-Recommends "false"'
                 --aptopt="DPkg::Lock::Timeout \"$APT_LOCK_TIMEOUT\"")
  shift 2
  install_system_tools
  mirror=$(debian_mirror)
  archives=$(debian_archives "$suite" "$mirror")
  local sources
  mapfile -t sources <<<"$archives"
  if [[ $suite == testing ]]; then
    options+=(--aptopt='Acquire::Check-Valid-Until "false"')
  fi
  # in_system unmounts the machine's tree from inside the system, with the
  # system's umount, which Debian 13 and later do not install by default.
  local packages=(mount "$@")
  options+=(--include="$(IFS=,; echo "${packages[*]}")")
  # The system is thrown away after its gates, so dpkg there need not sync
  # each file to the disk, and man-db need not index the manual pages that
  # every install brings: no gate looks a page up by name.
  # In mount and PID namespaces of its own: the file systems that it
  # mounts in the tree while it installs, and every process it starts, end
  # with it, even where a stopped run kills it halfway.
  unshare --mount --propagation private --pid --fork --kill-child --mount-proc -- \
    mmdebstrap --variant=apt "${options[@]}" \
    --essential-hook='echo force-unsafe-io > "$1/etc/dpkg/dpkg.cfg.d/unsafe-io"' \
    --essential-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections' \
    "$suite" "$tree" "${sources[@]}"
  chmod 0755 "$tree"
  cp /etc/resolv.conf "$tree/etc/resolv.conf"
  echo "made by make_system of .ci/release_systems.sh, for one run of gates" > "$tree$MADE_SYSTEM_MARKER"
  git clone --quiet . "$tree/root/source"
}

# Runs the command $2... as root in the system at $1, in a clean
# environment but for CI and JOBS. The mounts are made in a mount namespace
# of their own, so that none outlives the command. The system's root is
# made a mount point of its own and entered with pivot_root, not chroot:
# the kernel lets a process make a user namespace, as sbuild and
# autopkgtest do, only where its root is its mount namespace's, and a
# system made inside can be entered the same way. Its processes are a PID
# namespace of their own, whose /proc the system mounts: when the command
# ends, or unshare is killed, the kernel ends every process in it, those
# that left its process group (a Wine prefix's services) too, so that
# nothing of the system runs on.
in_system() {
  local tree=$1
  shift
  unshare --mount --propagation private --pid --fork --kill-child -- bash -euo pipefail -c '
    tree=$1
    shift
    mount --bind "$tree" "$tree"
    mount -t proc proc "$tree/proc"
    mount --rbind /dev "$tree/dev"
    mount --rbind /sys "$tree/sys"
    mkdir -p "$tree/.host"
    cd "$tree"
    pivot_root . .host
    umount --lazy /.host
    exec chroot / env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root CI="${CI:-}" JOBS="$JOBS" "$@"
  ' bash "$tree" "$@"
}

# Removes the system at $1, only on its own file system, so that a mount
# still in it could not take the machine's files with it.
remove_system() {
  rm -rf --one-file-system "$1"
}

# Makes a minimal system of the Debian suite $1 under $RUN_DIR/$2 and runs
# there every gate that .ci/run's release_gates names, as .ci/run runs them
# here.
release_system() {
  local suite=$1 tree=$RUN_DIR/$2
  make_system "$suite" "$tree"
  local listed gates
  listed=$(release_gates)
  mapfile -t gates <<<"$listed"
  local status=0
  in_system "$tree" bash -c 'cd /root/source && bash .ci/run "$@"' bash "${gates[@]}" || status=$?
  remove_system "$tree"
  return "$status"
}
