#!/usr/bin/env bash
# Signing for scripts/package.sh --sign: Authenticode with osslsigncode (a
# SHA-256 signature and an RFC 3161 time stamp on each PE file), and a
# detached CMS signature of the checksums with openssl, both through the
# same key settings.
#
#   sign.sh check WORK         checks the settings before anything is built,
#                              down to signing, time-stamping and verifying a
#                              small probe program made in WORK, and signing
#                              and verifying a probe file as `sums` does
#   sign.sh stage STAGE SIGS   signs every PE file of STAGE/bin in place (as
#                              `files STAGE SIGS bin/NAME...`)
#   sign.sh files ROOT SIGS PATH...
#                              signs each ROOT/PATH in place, verifies it,
#                              and writes its detached signature (DER
#                              PKCS#7, read from the signed file by
#                              binaries.py: older osslsigncodes extract a
#                              form that newer ones cannot attach) to
#                              SIGS/$(basename ROOT)/PATH.sig
#   sign.sh sums FILE WORK     writes FILE.p7s: a detached CMS signature
#                              (DER, SHA-256) of FILE by the signing
#                              certificate, its intermediates with it, and
#                              verifies it against the roots
#
# The settings come from the environment only:
#   TOLVDMI_SIGN_CERT           PEM: the signing certificate, then its intermediates
#   TOLVDMI_SIGN_KEY            a PKCS#11 URI (pkcs11:...) or a PEM/PKCS#8 key file
#   TOLVDMI_SIGN_PKCS11_MODULE  the token's PKCS#11 module (with a URI)
#   TOLVDMI_SIGN_PIN_FILE       the file holding the token's PIN or the key's passphrase
#   TOLVDMI_SIGN_TSA            RFC 3161 server URLs, separated by white space, tried in order
#   TOLVDMI_SIGN_CA             PEM roots to check the signatures against (else the system's)
# The PIN or passphrase is only ever named by its file (osslsigncode
# -readpass) or piped from it (openssl -passin stdin, with the line end cut
# off by tr on the way, as osslsigncode cuts it): it is never read here, so
# it reaches no command line, no environment, no output and no file of ours.
# osslsigncode gets no standard input, nor openssl without a PIN file, so
# that neither can stop and ask.
# A refusal ends with one line "package: WHAT IS WRONG: WHAT TO DO" on
# standard error and exit status 1.
set -euo pipefail

refuse() {
    echo "package: $*" >&2
    exit 1
}

# readable_file PATH: PATH is a file this process can open for reading. The
# test -r alone passes a folder, which no tool here can read as a file.
readable_file() {
    [ -f "$1" ] && { : <"$1"; } 2>/dev/null
}

# The settings, checked for what can be seen without signing.
read_settings() {
    cert=${TOLVDMI_SIGN_CERT:-}
    key=${TOLVDMI_SIGN_KEY:-}
    pin_file=${TOLVDMI_SIGN_PIN_FILE:-}
    module=${TOLVDMI_SIGN_PKCS11_MODULE:-}
    ca=${TOLVDMI_SIGN_CA:-/etc/ssl/certs/ca-certificates.crt}
    # Any run of spaces, tabs or line ends separates two URLs.
    read -r -d '' -a tsa <<<"${TOLVDMI_SIGN_TSA:-}" || true
    [ ${#tsa[@]} -gt 0 ] || refuse "no time-stamp server named:" \
        "set TOLVDMI_SIGN_TSA to one or more RFC 3161 server URLs, separated by spaces"
    [ -n "$cert" ] || refuse "no signing certificate: set TOLVDMI_SIGN_CERT to its PEM file"
    readable_file "$cert" ||
        refuse "cannot read the certificate $cert (TOLVDMI_SIGN_CERT): name a readable PEM file"
    readable_file "$ca" || refuse "cannot read the roots $ca (TOLVDMI_SIGN_CA): name a readable PEM file"
    [ -n "$key" ] || refuse "no signing key: set TOLVDMI_SIGN_KEY to a pkcs11: URI or a key file"
    if [ -n "$pin_file" ]; then
        [ -r "$pin_file" ] || refuse "cannot read the PIN file $pin_file (TOLVDMI_SIGN_PIN_FILE): name a readable file"
        # Read once for the check and again for each file signed: a pipe
        # (a shell's <(...)) would be empty from the second time on.
        [ -f "$pin_file" ] || refuse "the PIN file $pin_file (TOLVDMI_SIGN_PIN_FILE) is no regular file:" \
            "put the PIN or passphrase in a file, on its first line"
        [ -s "$pin_file" ] || refuse "the PIN file $pin_file (TOLVDMI_SIGN_PIN_FILE) is empty:" \
            "put the PIN or passphrase on its first line"
    fi
    key_args=(-certs "$cert" -key "$key")
    if [[ $key == pkcs11:* ]]; then
        [ -n "$module" ] || refuse "TOLVDMI_SIGN_KEY is a PKCS#11 URI but no module is named:" \
            "set TOLVDMI_SIGN_PKCS11_MODULE to the token's PKCS#11 library"
        readable_file "$module" ||
            refuse "cannot read the PKCS#11 module $module (TOLVDMI_SIGN_PKCS11_MODULE):" \
                "name the token's PKCS#11 library, a file this user can read"
        [ -n "$pin_file" ] || refuse "no PIN for the token: set TOLVDMI_SIGN_PIN_FILE to a file holding it"
        engine=$(openssl version -e | sed -n 's/^ENGINESDIR: "\(.*\)"$/\1/p')/pkcs11.so
        [ -r "$engine" ] || refuse "no PKCS#11 engine for OpenSSL at $engine: install libengine-pkcs11-openssl"
        # osslsigncode finds the engine there by its name; naming its file
        # (-pkcs11engine) fails with the osslsigncode of Debian 12.
        key_args=(-pkcs11module "$module" "${key_args[@]}")
    elif ! readable_file "$key"; then
        refuse "cannot read the key file $key (TOLVDMI_SIGN_KEY): name a readable PEM or PKCS#8 file"
    elif ! grep -q -- "^-----BEGIN [A-Z ]*PRIVATE KEY-----" "$key"; then
        refuse "no PEM private key in $key (TOLVDMI_SIGN_KEY): name the PEM or PKCS#8 file of the" \
            "certificate's key"
    elif [ -z "$pin_file" ] && grep -q ENCRYPTED "$key"; then
        refuse "the key file $key is encrypted: set TOLVDMI_SIGN_PIN_FILE to a file holding its passphrase"
    fi
    [ -z "$pin_file" ] || key_args+=(-readpass "$pin_file")
}

# The signing certificate (the file's first): for code signing, valid now.
check_certificate() {
    local usage subject
    if ! usage=$(openssl x509 -in "$cert" -noout -ext extendedKeyUsage 2>/dev/null); then
        refuse "$cert (TOLVDMI_SIGN_CERT) holds no PEM certificate: name the signing certificate's PEM file"
    fi
    if ! grep -q "Code Signing" <<<"$usage"; then
        subject=$(openssl x509 -in "$cert" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
        refuse "the first certificate in $cert ($subject) is not for code signing (its extended key" \
            "usage lacks Code Signing): put the code-signing certificate first in TOLVDMI_SIGN_CERT," \
            "its intermediates after it"
    fi
    local start end
    start=$(openssl x509 -in "$cert" -noout -startdate | cut -d= -f2)
    end=$(openssl x509 -in "$cert" -noout -enddate | cut -d= -f2)
    if [ "$(date -u -d "$start" +%s)" -gt "$(date -u +%s)" ]; then
        refuse "the certificate in $cert is not valid before $start: sign from then on or use a valid one"
    fi
    if ! openssl x509 -in "$cert" -noout -checkend 0 >/dev/null; then
        refuse "the certificate in $cert expired on $end: renew it"
    fi
}

# sign_file IN OUT LOG: signs IN into OUT, trying the time-stamp servers in
# order until one answers with a time stamp (its URL then in tsa_used): one
# that cannot be reached, answers with an HTTP error or with anything but a
# time stamp is passed over. Fails when none gives one.
sign_file() {
    local in=$1 out=$2 log=$3 url
    for url in "${tsa[@]}"; do
        rm -f "$out"
        if osslsigncode sign "${key_args[@]}" -h sha256 -ts "$url" -in "$in" -out "$out" \
            </dev/null >>"$log" 2>&1; then
            tsa_used=$url
            return 0
        fi
        echo "== package: the time-stamp server $url gave no time stamp (see $log)" >&2
    done
    rm -f "$out"
    return 1
}

# verify_file FILE LOG: the signature's digest, its chain and its time stamp
# against the roots.
verify_file() {
    osslsigncode verify -CAfile "$ca" -TSA-CAfile "$ca" -in "$1" </dev/null >"$2" 2>&1 &&
        grep -q "^Signature verification: ok" "$2"
}

check() {
    local work=$1
    read_settings
    check_certificate
    rm -rf "$work"
    mkdir -p "$work"
    local probe=$work/probe.exe log=$work/probe.log
    echo 'int main(void) { return 0; }' | x86_64-w64-mingw32-gcc -x c - -s -o "$probe"
    # First without a time stamp: what fails then is the key.
    : >"$log"
    if ! osslsigncode sign "${key_args[@]}" -h sha256 -in "$probe" -out "$work/probe-key.exe" \
        </dev/null >>"$log" 2>&1; then
        if grep -q "PIN incorrect\|bad decrypt\|Wrong password\|PIN_LEN_RANGE" "$log"; then
            refuse "the PIN or passphrase in $pin_file does not open the key $key: put the right one in" \
                "TOLVDMI_SIGN_PIN_FILE"
        elif grep -q "key values mismatch" "$log"; then
            refuse "the key $key does not belong to the certificate in $cert: name the certificate's" \
                "own key in TOLVDMI_SIGN_KEY"
        fi
        local what_to_do="name a PEM or PKCS#8 key file in TOLVDMI_SIGN_KEY"
        if [[ $key == pkcs11:* ]]; then
            what_to_do="name the token's PKCS#11 library in TOLVDMI_SIGN_PKCS11_MODULE and its key in"
            what_to_do+=" TOLVDMI_SIGN_KEY (pkcs11-tool --module MODULE --list-objects shows the labels)"
        fi
        refuse "osslsigncode cannot sign with the key $key ($(grep -m 1 -v '^Engine' "$log" || true); see $log):" \
            "$what_to_do"
    fi
    if ! sign_file "$probe" "$work/probe-signed.exe" "$log"; then
        refuse "none of the time-stamp servers answered with a time stamp (${tsa[*]}; see $log):" \
            "name one that answers in TOLVDMI_SIGN_TSA"
    fi
    if ! verify_file "$work/probe-signed.exe" "$work/probe-verify.log"; then
        refuse "a signature made with $cert does not verify against the roots in $ca:" \
            "see $work/probe-verify.log; put the certificate's intermediates after it in TOLVDMI_SIGN_CERT" \
            "and name the roots of its chain and of the time-stamp server in TOLVDMI_SIGN_CA"
    fi
    # The checksums' signature: openssl reaches the key its own way.
    echo "probe" >"$work/probe-sums"
    if ! sign_sums "$work/probe-sums" "$work/sums" "$work/probe-sums.log"; then
        refuse "openssl cannot sign with the key $key ($(grep -m 1 -iv '^Engine' "$work/probe-sums.log" || true);" \
            "see $work/probe-sums.log): name a key openssl can use in TOLVDMI_SIGN_KEY"
    fi
    if ! verify_sums "$work/probe-sums" "$work/probe-sums-verify.log"; then
        refuse "a CMS signature made with $cert does not verify against the roots in $ca:" \
            "see $work/probe-sums-verify.log; put the certificate's intermediates after it in" \
            "TOLVDMI_SIGN_CERT and name the roots of its chain in TOLVDMI_SIGN_CA"
    fi
    echo "== package: signing checked: $cert, key $key, time stamp from $tsa_used"
}

# sign_sums FILE WORK LOG: FILE.p7s, a detached CMS signature (DER) of FILE
# by the first certificate of TOLVDMI_SIGN_CERT, which carries the others
# (its intermediates), with the key of the settings: a key file as it is, a
# token's key through OpenSSL's PKCS#11 engine, which a configuration of
# WORK points at the token's module. Fails when openssl does.
sign_sums() {
    local file=$1 work=$2 log=$3
    mkdir -p "$work"
    local args=(cms -sign -binary -md sha256 -in "$file" -signer "$cert" -outform DER -out "$file.p7s")
    awk '/-----BEGIN CERTIFICATE-----/ { n++ } n > 1' "$cert" >"$work/intermediates.pem"
    [ ! -s "$work/intermediates.pem" ] || args+=(-certfile "$work/intermediates.pem")
    local environment=()
    if [[ $key == pkcs11:* ]]; then
        cat >"$work/openssl-pkcs11.cnf" <<CNF
openssl_conf = openssl_init
[openssl_init]
engines = engine_section
[engine_section]
pkcs11 = pkcs11_section
[pkcs11_section]
engine_id = pkcs11
dynamic_path = "$engine"
MODULE_PATH = "$module"
init = 0
CNF
        environment=("OPENSSL_CONF=$work/openssl-pkcs11.cnf")
        args+=(-engine pkcs11 -keyform engine -inkey "$key")
    else
        args+=(-inkey "$key")
    fi
    rm -f "$file.p7s"
    if [ -n "$pin_file" ]; then
        tr -d '\r' <"$pin_file" | env "${environment[@]}" openssl "${args[@]}" -passin stdin >>"$log" 2>&1
    else
        env "${environment[@]}" openssl "${args[@]}" </dev/null >>"$log" 2>&1
    fi
}

# verify_sums FILE LOG: FILE.p7s is a signature of FILE whose chain leads to
# the roots (any purpose: the certificate is one for code signing).
verify_sums() {
    openssl cms -verify -binary -inform DER -in "$1.p7s" -content "$1" -CAfile "$ca" -purpose any \
        -out /dev/null </dev/null >"$2" 2>&1 && grep -q "^CMS Verification successful" "$2"
}

files() {
    local root=$1 sigs=$2
    shift 2
    read_settings
    local path name log=$sigs/sign.log
    for path in "$@"; do
        name=$(basename "$path")
        mkdir -p "$sigs/$(basename "$root")/$(dirname "$path")"
        echo "== package: sign $(basename "$root")/$path"
        if ! sign_file "$root/$path" "$root/$path.signed" "$log"; then
            refuse "none of the time-stamp servers answered with a time stamp (${tsa[*]}) while signing" \
                "$name (see $log):" \
                "name one that answers in TOLVDMI_SIGN_TSA"
        fi
        mv "$root/$path.signed" "$root/$path"
        if ! verify_file "$root/$path" "$sigs/verify-$name.log"; then
            refuse "the signature of $name does not verify (see $sigs/verify-$name.log): check" \
                "TOLVDMI_SIGN_CERT and TOLVDMI_SIGN_CA"
        fi
        python3 "$(dirname "$0")/binaries.py" signature "$root/$path" "$sigs/$(basename "$root")/$path.sig"
    done
}

stage() {
    local paths=() file
    for file in "$1"/bin/*.dll "$1"/bin/*.exe; do
        paths+=("bin/$(basename "$file")")
    done
    files "$1" "$2" "${paths[@]}"
}

sums() {
    local file=$1 work=$2
    read_settings
    echo "== package: sign $(basename "$file") ($(basename "$file").p7s)"
    if ! sign_sums "$file" "$work" "$work/sums.log"; then
        refuse "openssl cannot sign $(basename "$file") with the key $key (see $work/sums.log): check" \
            "TOLVDMI_SIGN_KEY and TOLVDMI_SIGN_CERT"
    fi
    if ! verify_sums "$file" "$work/sums-verify.log"; then
        refuse "the signature $file.p7s does not verify (see $work/sums-verify.log): check" \
            "TOLVDMI_SIGN_CERT and TOLVDMI_SIGN_CA"
    fi
}

case ${1:-} in
check) check "$2" ;;
stage) stage "$2" "$3" ;;
files) files "${@:2}" ;;
sums) sums "$2" "$3" ;;
*)
    echo "usage: $0 check WORK | stage STAGE SIGS | files ROOT SIGS PATH... | sums FILE WORK" >&2
    exit 2
    ;;
esac
