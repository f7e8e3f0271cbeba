#!/usr/bin/env bash
# A private Debian tree with the 32-bit (i386) Wine in it, to run the 32-bit Windows program: the
# host's Wine runs only 64-bit Windows code, and its 32-bit packages must never go on the host
# itself, where they would replace system libraries.
#
#   scripts/wine32.sh make DIR FOLDER...   builds the tree in DIR/root (about 1.1 GB, a minute)
#                                          and the commands DIR/bin/wine and DIR/bin/wineserver
#   scripts/wine32.sh remove DIR           ends whatever still runs in the tree and removes DIR
#
# The two commands run the tree's Wine in a mount namespace of their own: /proc is mounted there
# and each FOLDER (absolute paths: the Windows build, the Wine prefixes) at its own path, so that
# the host's paths mean the same inside the tree, and nothing stays mounted on the host. Needs
# root (chroot, mount), debootstrap and the network to the host's Debian mirror.
set -euo pipefail

usage() {
  echo "usage: $0 make DIR FOLDER... | remove DIR" >&2
  exit 2
}
[[ $# -ge 2 ]] || usage
action=$1
dir=$(realpath -m "$2")
shift 2
root=$dir/root

# Runs a command inside the tree, as root, with /proc mounted in a namespace of its own.
in_tree() {
  unshare --mount --propagation private \
    sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$root" "$@"
}

make_tree() {
  if [[ -e $dir ]]; then
    echo "$dir exists already" >&2
    exit 1
  fi
  local folder
  for folder in "$@"; do
    [[ $folder == /* && -d $folder ]] || { echo "not an absolute path to a folder: $folder" >&2; exit 1; }
  done
  mkdir -p "$dir/bin"
  # The host's release and mirror, and its apt settings and sources inside the tree, so that the
  # tree's packages come the way the host's do.
  local suite mirror
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  mirror=$(apt-get indextargets --format '$(REPO_URI)' "Release: $suite" "Identifier: Packages" | head -n 1)
  [[ -n $suite && -n $mirror ]] || { echo "no Debian release or mirror found in the host's apt" >&2; exit 1; }
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir/debootstrap.log" >&2; exit 1; }
  cp -r /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
  if [[ -f /etc/apt/sources.list ]]; then
    cp /etc/apt/sources.list "$root/etc/apt/sources.list"
  fi
  cp -r /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
  in_tree sh -c 'dpkg --add-architecture i386 && apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine32:i386' \
    >"$dir/apt.log" 2>&1 || { tail -n 20 "$dir/apt.log" >&2; exit 1; }
  [[ -x $root/usr/lib/wine/wine && -x $root/usr/lib/wine/wineserver ]] ||
    { echo "the tree has no 32-bit Wine" >&2; exit 1; }

  # enter: mounts /proc and the shared folders in the caller's (new) namespace, then runs the
  # command inside the tree, in the caller's folder when that is a shared one. wine and
  # wineserver: the tree's own, each in a namespace of its own.
  local mounts=""
  for folder in "$@"; do
    mkdir -p "$root$folder"
    mounts+="mount --bind '$folder' '$root$folder'"$'\n'
  done
  cat >"$dir/bin/enter" <<EOF
#!/bin/sh
set -e
mount -t proc proc '$root/proc'
$mounts
exec chroot '$root' /bin/sh -c 'cd "\$0" 2>/dev/null || cd /; exec "\$@"' "\$PWD" "\$@"
EOF
  for program in wine wineserver; do
    cat >"$dir/bin/$program" <<EOF
#!/bin/sh
exec unshare --mount --propagation private '$dir/bin/enter' /usr/lib/wine/$program "\$@"
EOF
  done
  chmod +x "$dir/bin/enter" "$dir/bin/wine" "$dir/bin/wineserver"
}

# Prints the ids of the processes whose root is the tree.
in_tree_pids() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] && echo "${proc#/proc/}"
  done
  return 0
}

remove_tree() {
  [[ -e $dir ]] || return 0
  # Every process still inside the tree (a wine server that was not stopped): it would keep its
  # namespace, with the tree's /proc and the shared folders mounted there.
  local pids signal
  for signal in TERM TERM TERM KILL; do
    mapfile -t pids < <(in_tree_pids)
    ((${#pids[@]})) || break
    kill -"$signal" "${pids[@]}" 2>/dev/null || true
    sleep 1
  done
  # Never across into another file system, should something still be mounted inside.
  rm -rf --one-file-system "$dir"
}

case $action in
make) make_tree "$@" ;;
remove) remove_tree ;;
*) usage ;;
esac
