#!/usr/bin/env bash
# Makes a throwaway certificate authority for the signing tests in the
# folder DIR (which must be outside the repository):
#   root.crt            the test root (signs everything below)
#   signer.crt/.p8      a code-signing certificate and its key (PKCS#8)
#   signer-enc.p8       the same key encrypted with the passphrase in PIN_FILE
#   expired.crt         a code-signing certificate for the same key, expired
#   future.crt          one for the same key that is not valid yet
#   email.crt           one for the same key for e-mail protection only
#   other.p8            a key of no certificate
#   intermediate.crt    an intermediate authority below the root
#   chained.crt         a code-signing certificate for the signer's key from
#                       the intermediate; chain.pem: it, then the
#                       intermediate; chain-reversed.pem: the other way round
#   tsa.crt/.key        a time-stamping certificate, tsa.cnf its openssl ts setup
#   stranger.crt        a root that signed none of these
#   tokens/, softhsm2.conf  a SoftHSM2 token "tolvdmi-test" holding the
#                       signer's key as "signer" and the other key as "other",
#                       its user PIN the content of PIN_FILE
# Usage: authority.sh DIR PIN_FILE
set -euo pipefail
dir=$1 pin_file=$2
mkdir -p "$dir/ca/new" "$dir/tokens"
cd "$dir"
cat >ca.cnf <<CNF
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = $dir/ca
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
certificate = $dir/root.crt
private_key = $dir/root.key
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[ any ]
commonName = supplied
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ root ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ codesign ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ intermediate ]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[ email ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = emailProtection
[ tsa ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CNF
: >ca/index.txt
echo 1000 >ca/serial
quiet() { "$@" >/dev/null 2>&1 || { echo "authority.sh: failed: $*" >&2; "$@"; return 1; }; }
for name in root stranger signer other tsa intermediate; do
    quiet openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$name.key"
done
quiet openssl req -config ca.cnf -x509 -new -key root.key -subj "/CN=TolvDmi Test Root" -days 30 -extensions root -out root.crt
quiet openssl req -config ca.cnf -x509 -new -key stranger.key -subj "/CN=Stranger Root" -days 30 -extensions root -out stranger.crt
# issue NAME KEY EXTENSIONS START END: a certificate signed by the root.
issue() {
    quiet openssl req -config ca.cnf -new -key "$2" -subj "/CN=TolvDmi Test $1" -out "$1.csr"
    quiet openssl ca -config ca.cnf -batch -notext -in "$1.csr" -extensions "$3" \
        -startdate "$4" -enddate "$5" -out "$1.crt"
}
now=$(date -u +%s)
stamp() { date -u -d "@$1" +%Y%m%d%H%M%SZ; }
issue signer signer.key codesign "$(stamp $((now - 3600)))" "$(stamp $((now + 7 * 86400)))"
issue expired signer.key codesign "$(stamp $((now - 30 * 86400)))" "$(stamp $((now - 86400)))"
issue future signer.key codesign "$(stamp $((now + 86400)))" "$(stamp $((now + 30 * 86400)))"
issue email signer.key email "$(stamp $((now - 3600)))" "$(stamp $((now + 7 * 86400)))"
issue tsa tsa.key tsa "$(stamp $((now - 3600)))" "$(stamp $((now + 7 * 86400)))"
issue intermediate intermediate.key intermediate "$(stamp $((now - 3600)))" "$(stamp $((now + 7 * 86400)))"
quiet openssl req -config ca.cnf -new -key signer.key -subj "/CN=TolvDmi Test chained" -out chained.csr
quiet openssl x509 -req -in chained.csr -CA intermediate.crt -CAkey intermediate.key -set_serial 2000 \
    -days 7 -extfile ca.cnf -extensions codesign -out chained.crt
cat chained.crt intermediate.crt >chain.pem
cat intermediate.crt chained.crt >chain-reversed.pem
quiet openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer.p8
quiet openssl pkcs8 -topk8 -nocrypt -in other.key -out other.p8
quiet openssl pkcs8 -topk8 -in signer.key -passout "file:$pin_file" -out signer-enc.p8
rm -f signer.key other.key

cat >tsa.cnf <<CNF
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $dir/tsa.serial
signer_cert = $dir/tsa.crt
certs = $dir/root.crt
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256, sha384, sha512, sha1
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 >tsa.serial

# The token. softhsm2-util takes PINs only as arguments: this is the test's
# own set-up, before any signing run is watched.
cat >softhsm2.conf <<CNF
directories.tokendir = $dir/tokens
objectstore.backend = file
log.level = ERROR
CNF
export SOFTHSM2_CONF=$dir/softhsm2.conf
pin=$(head -n 1 "$pin_file")
quiet softhsm2-util --init-token --free --label tolvdmi-test --so-pin "so-$pin" --pin "$pin"
quiet softhsm2-util --import signer.p8 --token tolvdmi-test --label signer --id 01 --pin "$pin"
quiet softhsm2-util --import other.p8 --token tolvdmi-test --label other --id 02 --pin "$pin"
