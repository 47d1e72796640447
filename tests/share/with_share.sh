#!/usr/bin/env bash
# Runs a command with a network share mounted: an sshd on 127.0.0.1 with a throw-away key, its folder
# mounted twice with sshfs (default options, and any in VENTROLA_SHARE_OPTIONS), as two desktops mount
# it, and twice more with dir_cache=no, as the README has offices mount it. The command gets the
# server's side of the folder in VENTROLA_SHARE_SERVER, the first two mounts in VENTROLA_SHARE_MOUNT and
# VENTROLA_SHARE_MOUNT2, the other two in VENTROLA_SHARE_FRESH and VENTROLA_SHARE_FRESH2. Where a share
# cannot be set up here it prints why and exits 77, which the test command counts as skipped.
set -uo pipefail

skip() { echo "SKIP: no network share: $*"; exit 77; }

SSHD=/usr/sbin/sshd
command -v sshfs >/dev/null || skip "sshfs is not installed (Debian package sshfs)"
[ -x "$SSHD" ] || skip "sshd is not installed (Debian package openssh-server)"
[ -e /dev/fuse ] || skip "/dev/fuse is missing: FUSE is not available on this machine"
command -v ssh-keygen >/dev/null || skip "ssh-keygen is not installed (Debian package openssh-client)"

WORK="$(mktemp -d)"
SSHD_PID=""
MOUNTS=("$WORK/mnt" "$WORK/mnt2" "$WORK/fresh" "$WORK/fresh2")
unmount_all() {
    for m in "${MOUNTS[@]}"; do
        mountpoint -q "$m" && { fusermount3 -u "$m" 2>/dev/null || umount -l "$m"; }
    done
}
cleanup() {
    unmount_all
    [ -n "$SSHD_PID" ] && kill "$SSHD_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

mkdir -p "$WORK/keys" "$WORK/server" "${MOUNTS[@]}"
ssh-keygen -q -t ed25519 -N '' -f "$WORK/keys/host" || skip "ssh-keygen failed"
ssh-keygen -q -t ed25519 -N '' -f "$WORK/keys/user" || skip "ssh-keygen failed"
cp "$WORK/keys/user.pub" "$WORK/keys/authorized"
chmod 700 "$WORK/keys"

# sshd insists on this folder for its privilege separation.
[ -d /run/sshd ] || mkdir -p /run/sshd 2>/dev/null || skip "cannot create /run/sshd for sshd"

# $1 the mount point, $2 options of its own.
mount_share() {
    sshfs -p "$PORT" ${VENTROLA_SHARE_OPTIONS:+-o "$VENTROLA_SHARE_OPTIONS"} ${2:+-o "$2"} \
        -o IdentityFile="$WORK/keys/user",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes \
        "$(id -un)@127.0.0.1:$WORK/server" "$1" 2>>"$WORK/sshfs.log"
}

for attempt in 1 2 3 4 5; do
    PORT=$((20000 + RANDOM % 20000))
    cat > "$WORK/sshd_config" <<CONF
Port $PORT
ListenAddress 127.0.0.1
HostKey $WORK/keys/host
AuthorizedKeysFile $WORK/keys/authorized
PasswordAuthentication no
KbdInteractiveAuthentication no
PubkeyAuthentication yes
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PidFile $WORK/sshd.pid
Subsystem sftp internal-sftp
CONF
    "$SSHD" -f "$WORK/sshd_config" -E "$WORK/sshd.log" || continue
    for _ in $(seq 50); do [ -s "$WORK/sshd.pid" ] && break; sleep 0.1; done
    SSHD_PID="$(cat "$WORK/sshd.pid" 2>/dev/null)"
    [ -n "$SSHD_PID" ] || continue
    if mount_share "$WORK/mnt" && mount_share "$WORK/mnt2" \
        && mount_share "$WORK/fresh" dir_cache=no && mount_share "$WORK/fresh2" dir_cache=no; then
        break
    fi
    unmount_all
    kill "$SSHD_PID" 2>/dev/null
    SSHD_PID=""
done
for m in "${MOUNTS[@]}"; do
    mountpoint -q "$m" || skip "sshfs could not mount: $(tail -n 3 "$WORK/sshfs.log" "$WORK/sshd.log" 2>/dev/null | tr '\n' ' ')"
done

# VENTROLA_SHARE_SSHD: the server's process, whose children serve the mounts (a test stops them to stop
# the server answering).
VENTROLA_SHARE_SERVER="$WORK/server" VENTROLA_SHARE_MOUNT="$WORK/mnt" VENTROLA_SHARE_MOUNT2="$WORK/mnt2" \
    VENTROLA_SHARE_FRESH="$WORK/fresh" VENTROLA_SHARE_FRESH2="$WORK/fresh2" VENTROLA_SHARE_SSHD="$SSHD_PID" "$@"
