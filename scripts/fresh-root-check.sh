#!/usr/bin/env bash
# Runs the test command on a fresh Debian 12 machine: makes a minimal Debian 12 root with
# debootstrap, clones this checkout's committed HEAD into it and runs `CI=true bash .ci/run`
# there (chroot, with /proc, /sys and /dev mounted). A package missing from
# scripts/apt-packages.txt, or a golden picture drawn with a font no listed package brings,
# fails here as it would on a contributor's new machine.
#
# Usage: scripts/fresh-root-check.sh
# Needs root (it re-runs itself with sudo) and the Debian mirror. Environment:
#   OV_FRESH_PARENT   folder that holds the temporary root (default /var/tmp)
#   OV_DEBIAN_MIRROR  mirror for debootstrap and apt (default http://deb.debian.org/debian)
#   OV_JOBS           passed on to the test command (parallel build and test jobs)
# The root, its mounts and every process left running in it are removed on every exit.
# The last line says how the run ended, with CTest's summary.
set -euo pipefail
checkout="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

if [[ $(id -u) -ne 0 ]]; then
    exec sudo --preserve-env=OV_FRESH_PARENT,OV_DEBIAN_MIRROR,OV_JOBS bash "${BASH_SOURCE[0]}" "$@"
fi

mirror="${OV_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
security="${mirror%/debian}/debian-security"
parent="${OV_FRESH_PARENT:-/var/tmp}"
# The root (about 2 GiB with the packages), a build tree from nothing (about 8 GiB) and the
# tests' files; a machine shared with other builds must not run out of room for them.
needKiB=$((20 * 1024 * 1024))
freeKiB=$(df -Pk "$parent" | awk 'NR == 2 { print $4 }')
if ((freeKiB < needKiB)); then
    echo "fresh-root-check: $parent has $((freeKiB / 1024 / 1024)) GiB free; the check needs 20 GiB" >&2
    exit 1
fi
work="$(mktemp -d "$parent/orvane-fresh-root.XXXXXX")"
root="$work/root"
log="$work/run.log"

# Every mount point at or under the root, deepest first.
mounts_under_root() {
    awk -v root="$root" '$5 == root || index($5, root "/") == 1 { print $5 }' /proc/self/mountinfo |
        sort -r
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    set +e
    # Processes the tests left running inside the root (a daemon, an X server) hold its mounts.
    local pid
    for pid in /proc/[0-9]*; do
        [[ "$(readlink "$pid/root" 2>/dev/null)" == "$root" ]] && kill -KILL "${pid#/proc/}" 2>/dev/null || true
    done
    local point
    for point in $(mounts_under_root); do
        umount "$point" 2>/dev/null || umount --lazy "$point"
    done
    if [[ -n "$(mounts_under_root)" ]]; then
        echo "fresh-root-check: $root still has mounts; left in place" >&2
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! command -v debootstrap >/dev/null; then
    echo "fresh-root-check: installing debootstrap"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

echo "fresh-root-check: making a minimal Debian 12 root in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -n 30 "$work/debootstrap.log" >&2
    echo "fresh-root-check: debootstrap failed" >&2
    exit 1
}
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The certificate authorities this machine's administrator added (an organisation's, a
# proxy's): npm inside the root reaches its registry through the same network as here.
extraCa=()
shopt -s nullglob
localCas=(/usr/local/share/ca-certificates/*.crt)
shopt -u nullglob
if ((${#localCas[@]})); then
    cat "${localCas[@]}" >"$root/etc/orvane-local-ca.pem"
    extraCa=(NODE_EXTRA_CA_CERTS=/etc/orvane-local-ca.pem)
fi

echo "fresh-root-check: cloning $(git -C "$checkout" rev-parse --short HEAD) from $checkout"
git clone --quiet --no-local "$checkout" "$root/src/orvane"
if [[ -n "$(git -C "$checkout" status --porcelain)" ]]; then
    echo "fresh-root-check: note: uncommitted changes in $checkout are not part of the check"
fi

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

echo "fresh-root-check: running CI=true bash .ci/run in the root (log: $log while it runs)"
# In the background, so that a signal to this script runs its cleanup at once (bash runs
# traps only between commands, and `wait` is one it interrupts).
set +e
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root TERM=dumb CI=true ${OV_JOBS:+OV_JOBS="$OV_JOBS"} "${extraCa[@]}" \
    bash -c 'cd /src/orvane && bash .ci/run' > >(tee "$log") 2>&1 &
wait $!
status=$?
set -e

summary="$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1)"
if ((status == 0)); then
    echo "fresh-root-check: passed: ${summary:-no CTest summary}"
else
    echo "fresh-root-check: FAILED (status $status): ${summary:-no CTest summary: the run ended early}"
fi
exit "$status"
