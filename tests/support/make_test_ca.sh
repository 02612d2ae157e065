#!/bin/sh
# Makes a certificate authority for tests and a server certificate it signed, valid for the given host
# names and for localhost and 127.0.0.1:
#   make_test_ca.sh <dir> <hostname>...
# writes <dir>/ca.pem, <dir>/ca.key, <dir>/server.pem and <dir>/server.key (made anew every time).
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <dir> <hostname>..." >&2
    exit 2
fi
dir=$1
shift

mkdir -p "$dir"
cd "$dir"
rm -f ca.pem ca.key ca.srl server.pem server.key server.csr server.ext

names="DNS:localhost,IP:127.0.0.1"
for host in "$@"; do
    names="DNS:$host,$names"
done

openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout ca.key -out ca.pem -days 3650 -subj "/CN=jyv test CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout server.key -out server.csr -subj "/CN=${1:-localhost}"

cat > server.ext <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=$names
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid,issuer
EXT

openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out server.pem -days 825 -extfile server.ext

rm -f server.csr server.ext ca.srl
