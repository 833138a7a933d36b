# shellcheck shell=bash
# Debian's apt and archives, as the CI uses them: sourced by .ci/lib.sh, by
# .ci/gate for the gates that start from a fresh machine, and by .ci/run,
# which makes the jobs' images from the archives.

# Runs the command $@ as root: through sudo where this is not root.
as_root() {
  if [[ $(id -u) -ne 0 ]]; then
    sudo "$@"
  else
    "$@"
  fi
}

# How long apt waits for another apt or dpkg on the machine to finish, in
# seconds, rather than failing at once.
APT_LOCK_TIMEOUT=900

# Runs apt-get with the arguments $@, as root, waiting for dpkg's lock.
apt_get() {
  as_root env DEBIAN_FRONTEND=noninteractive LC_ALL=C \
    apt-get -o DPkg::Lock::Timeout="$APT_LOCK_TIMEOUT" "$@"
}

# Runs apt-get update. It takes the lock of the package lists, for which
# apt has no wait: while another apt holds that, it is tried again every
# 10 s, as long as APT_LOCK_TIMEOUT allows.
apt_update() {
  local output start=$SECONDS
  until output=$(apt_get update 2>&1); do
    if [[ $output != *'Could not get lock'* ]] || ((SECONDS - start >= APT_LOCK_TIMEOUT)); then
      printf '%s\n' "$output"
      echo "apt-get update failed"
      return 1
    fi
    echo "apt-get update: another apt holds the lock of the package lists; trying again in 10 s"
    sleep 10
  done
  printf '%s\n' "$output"
}

# Installs those of the given Debian packages that are missing; a ready
# machine does no network work. A package may name its architecture, as
# libc6:arm64, which dpkg is then told about first.
install_missing() {
  local listed missing=()
  listed=$(missing_packages "$@")
  [[ -z $listed ]] || mapfile -t missing <<<"$listed"
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing packages: ${missing[*]}"
  local arch foreign package
  for package in "${missing[@]}"; do
    if [[ $package == *:* ]]; then
      arch=${package#*:}
      foreign=$(dpkg --print-foreign-architectures)
      if ! grep -qx "$arch" <<<"$foreign"; then
        as_root dpkg --add-architecture "$arch"
      fi
    fi
  done
  local start=$SECONDS
  apt_update
  apt_get install -y --no-install-recommends "${missing[@]}"
  echo "Installed ${#missing[@]} missing packages in $((SECONDS - start)) s"
}

# The Debian archive that this machine's apt uses, for the systems made from it.
debian_mirror() {
  local mirrors mirror
  mirrors=$(apt-get indextargets --format "\$(REPO_URI)" 'Created-By: Packages' 'Label: Debian') ||
    return 1
  mirror=${mirrors%%$'\n'*}
  if [[ -z $mirror ]]; then
    echo "this machine's apt has no Debian archive to make a system from" >&2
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
    echo "this machine's apt has no Debian security archive to make a system from" >&2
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
