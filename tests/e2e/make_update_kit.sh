#!/bin/sh
# Makes the keys of the self-update scenarios (scenarios_selfupdate.py) and the compiled-in context of the
# shell they run, which trusts one of them:
#   make_update_kit.sh <keys dir> <generate_context> [<argument>...]
# <keys dir>/trusted.{pub,key} and <keys dir>/untrusted.{pub,key}: minisign key pairs without a password,
# kept from one run to the next; then runs generate_context with the given arguments and the trusted
# public key as the update verification key.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 <keys dir> <generate_context> [<argument>...]" >&2
    exit 2
fi
keys=$1
shift

mkdir -p "$keys"
for name in trusted untrusted; do
    if [ ! -s "$keys/$name.key" ] || [ ! -s "$keys/$name.pub" ]; then
        minisign -G -W -f -p "$keys/$name.pub" -s "$keys/$name.key" > /dev/null
    fi
done

exec "$@" --pubkey "$(base64 -w0 "$keys/trusted.pub")"
