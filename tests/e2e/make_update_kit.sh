#!/bin/sh
# Makes what the self-update scenarios (scenarios_selfupdate.py) run on:
#   make_update_kit.sh <kit dir> <source dir> [<cmake configure argument>...]
# <kit>/keys/trusted.{pub,key} and <kit>/keys/untrusted.{pub,key}: minisign key pairs without a password;
# <kit>/build: a second build of the shell, configured with the given arguments, whose one difference from
# the shipping build is the update verification key: the trusted public key. Its bundle target leaves
# <kit>/build/JYV.app. The keys are kept from one run to the next, so a second run rebuilds only what
# changed since.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 <kit dir> <source dir> [<cmake configure argument>...]" >&2
    exit 2
fi
kit=$1
source=$2
shift 2

mkdir -p "$kit/keys"
for name in trusted untrusted; do
    if [ ! -s "$kit/keys/$name.key" ] || [ ! -s "$kit/keys/$name.pub" ]; then
        minisign -G -W -f -p "$kit/keys/$name.pub" -s "$kit/keys/$name.key" > /dev/null
    fi
done

cmake -S "$source" -B "$kit/build" "$@" -DJYV_UPDATER_PUBKEY="$(base64 -w0 "$kit/keys/trusted.pub")" > /dev/null
cmake --build "$kit/build" --target bundle -j "$(nproc)"
