#!/bin/sh
# Runs a command as root in private mount, network and PID namespaces, set up so that local test
# services stand in for real hosts:
#   sandbox.sh [--ca <ca.pem>]... [--host <name>]... -- <command> [<argument>...]
# Inside: loopback is up with the extra address 127.0.2.1 (glibc's AI_ADDRCONFIG counts no IPv4
# address when 127.0.0.1 is the only one), every --host name resolves to 127.0.0.1 through a private
# /etc/hosts, /etc/resolv.conf points at loopback so other names fail at once, and each --ca
# certificate is appended to a private copy of the system CA bundle. Nothing of it outlives the
# command, and every process it starts ends with it.
set -eu

usage() {
    echo "usage: $0 [--ca <ca.pem>]... [--host <name>]... -- <command> [<argument>...]" >&2
    exit 2
}

if [ "${1:-}" != "--inside-namespaces" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "$0: needs root for its namespaces" >&2
        exit 1
    fi
    exec unshare --mount --net --pid --fork --kill-child --mount-proc -- "$0" --inside-namespaces "$@"
fi
shift

system_bundle=/etc/ssl/certs/ca-certificates.crt
work=$(mktemp -d)
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' > "$work/hosts"
printf 'nameserver 127.0.0.1\n' > "$work/resolv.conf"
cp "$system_bundle" "$work/ca-certificates.crt"

while [ $# -gt 0 ]; do
    case "$1" in
        --ca)
            [ $# -ge 2 ] || usage
            { echo; cat "$2"; } >> "$work/ca-certificates.crt"
            shift 2
            ;;
        --host)
            [ $# -ge 2 ] || usage
            printf '127.0.0.1\t%s\n' "$2" >> "$work/hosts"
            shift 2
            ;;
        --)
            shift
            break
            ;;
        *)
            usage
            ;;
    esac
done
[ $# -ge 1 ] || usage

ip link set lo up
ip addr add 127.0.2.1/32 dev lo

# The mounts keep the files alive after their folder is gone, so nothing is left behind.
mount --bind "$work/hosts" /etc/hosts
mount --bind "$work/resolv.conf" /etc/resolv.conf
mount --bind "$work/ca-certificates.crt" "$system_bundle"
rm -rf "$work"

exec "$@"
