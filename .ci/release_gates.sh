# Gates that run every other gate on a fresh minimal system of another
# Debian release, made from Debian's archive with mmdebstrap, with the
# commit under test cloned into it; sourced by .ci/run. The machine's own
# release is the one the other gates run on.

# The Debian archive that this machine's apt uses, for the new systems.
debian_mirror() {
  local mirror
  mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Created-By: Packages' 'Label: Debian' |
             head -n 1)
  if [[ -z $mirror ]]; then
    echo "this machine's apt has no Debian archive to make a system of another release from" >&2
    return 1
  fi
  echo "$mirror"
}

# Makes a minimal system of the Debian suite $1 under $work/$2, clones the
# commit at HEAD into its /root/source, and runs there, as root, every gate
# that is not one of these. Testing's Release file can be past the date it
# is valid until, between two updates of the archive; apt in that system is
# told not to check the date. The mounts are made in a mount namespace of
# their own, so that none outlives the gate, and the tree is removed only
# on its own file system, so that a mount still in it could not take the
# machine's files with it.
release_system() {
  local suite=$1 name=$2 tree=$work/$2 options=()
  install_missing mmdebstrap
  if [[ $suite == testing ]]; then
    options+=(--aptopt='Acquire::Check-Valid-Until "false"')
  fi
  mmdebstrap --variant=apt --quiet "${options[@]}" "$suite" "$tree" "$(debian_mirror)"
  chmod 0755 "$tree"
  cp /etc/resolv.conf "$tree/etc/resolv.conf"
  git clone --quiet . "$tree/root/source"

  local gates=() gate
  for gate in "${names[@]}"; do
    [[ $gate == debian-* ]] || gates+=("$gate")
  done
  local status=0
  unshare --mount --propagation private -- bash -euo pipefail -c '
    tree=$1
    shift
    mount -t proc proc "$tree/proc"
    mount --rbind /dev "$tree/dev"
    mount --rbind /sys "$tree/sys"
    exec chroot "$tree" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root CI="${CI:-}" bash -c "cd /root/source && bash .ci/run \"\$@\"" bash "$@"
  ' bash "$tree" "${gates[@]}" || status=$?
  rm -rf --one-file-system "$tree"
  return "$status"
}
