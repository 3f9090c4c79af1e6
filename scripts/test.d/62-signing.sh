# Sourced by scripts/test.sh: scripts/package.sh --sign and the bills of
# materials. A throwaway certificate authority (tests/signing/authority.sh)
# with its key in a SoftHSM2 token and a time-stamp server on 127.0.0.1
# (tests/signing/tsa_server.py), all in a scratch folder outside the
# repository that is removed at the end. Then:
#   - each refusal of the settings, before anything is built: its last line
#     "package: ..." and an empty dist/, as a signer who is not root would
#     see it; a signed file refused when osslsigncode verify says it failed
#     though it exits 0;
#   - one signed run from the token (the first time-stamp server named does
#     not answer), and the NuGet assemblies and the checksums signed again
#     from an encrypted key file, each watched by a wrapper first on PATH
#     that records the arguments of every osslsigncode and openssl call and
#     by a watch over the arguments and environment of every process: the
#     PIN appears in none, nor in the output nor in any file under build/ or
#     dist/;
#   - every signed file verifies (chain, digest, time stamp): the zips'
#     binaries and the NuGet package's assemblies; SHA256SUMS covers dist/
#     and SHA256SUMS.p7s verifies as the README says, from either key;
#   - every bill of materials of the signed run matches the schema, the
#     bytes of its artifact and the Debian packages it names; a .tar.xz gets
#     its bill too, a binary of no known kind none; the check finds what a
#     wrong bill gets wrong;
#   - one unsigned run: its bills of materials likewise, and the detached
#     signatures put onto its files give the signed files byte for byte;
#   - the signed DLLs and tool under Wine answer as the unsigned ones.
require_packages osslsigncode softhsm2 libengine-pkcs11-openssl openssl python3 python3-jsonschema \
    binutils g++-mingw-w64-i686 g++-mingw-w64-x86-64
command -v npm >/dev/null || require_packages npm
require_i386
require_packages wine wine32:i386 wine64 fonts-wine

source scripts/lib/version.sh
source scripts/lib/wine.sh
source scripts/lib/windows_arch.sh
signing_version=$(tolvdmi_version)
# One time for every run of the suite, also if a commit comes in between.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
signing_epoch=$SOURCE_DATE_EPOCH
signing_commit=$(git rev-parse HEAD)
signing_test=$PWD/build/signing-test
rm -rf "$signing_test"
mkdir -p "$signing_test"
# The authority, the token and the PIN live outside the repository.
signing_scratch=$(mktemp -d)
trap 'rm -rf "$signing_scratch"' EXIT
authority=$signing_scratch/authority
pin_file=$signing_scratch/pin
od -An -N9 -tx1 /dev/urandom | tr -d ' \n' | sed 's/^/tolv-/' >"$pin_file"
echo >>"$pin_file"
echo "== signing: a throwaway certificate authority and a SoftHSM2 token"
bash tests/signing/authority.sh "$authority" "$pin_file"
export SOFTHSM2_CONF=$authority/softhsm2.conf
softhsm_module=$(find /usr/lib -name libsofthsm2.so -path '*softhsm*' | head -n 1)

# The schemas CycloneDX publishes, from npm, in a scratch folder of build/.
echo "== signing: the CycloneDX schemas (npm @cyclonedx/cyclonedx-library)"
(cd "$signing_test" && npm install --prefix npm --no-audit --no-fund --ignore-scripts --omit=optional \
    @cyclonedx/cyclonedx-library@10 >npm.log 2>&1) || {
    cat "$signing_test/npm.log"
    false
}
schema_dir=$signing_test/npm/node_modules/@cyclonedx/cyclonedx-library/res/schema

# A time-stamp server that stops by itself; a port nothing listens on.
python3 tests/signing/tsa_server.py "$signing_test/tsa.port" "$authority/tsa.cnf" --stop-after 900 \
    --max-requests 100 2>"$signing_test/tsa.log" &
tsa_pid=$!
trap 'kill $tsa_pid 2>/dev/null || true; rm -rf "$signing_scratch"' EXIT
for _ in $(seq 100); do [ -s "$signing_test/tsa.port" ] && break; sleep 0.1; done
tsa_url=http://127.0.0.1:$(cat "$signing_test/tsa.port")/
dead_url=http://127.0.0.1:$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')/

# The settings of a good run from the token; each refusal changes one.
good_settings=(
    "TOLVDMI_SIGN_CERT=$authority/signer.crt"
    "TOLVDMI_SIGN_KEY=pkcs11:token=tolvdmi-test;object=signer;type=private"
    "TOLVDMI_SIGN_PKCS11_MODULE=$softhsm_module"
    "TOLVDMI_SIGN_PIN_FILE=$pin_file"
    "TOLVDMI_SIGN_TSA=$dead_url $tsa_url"
    "TOLVDMI_SIGN_CA=$authority/root.crt"
)

# package_sign LOG SETTING...: scripts/package.sh --sign with the good
# settings overridden by each SETTING (NAME=VALUE); its output in LOG. The
# command runs as `signer` says (nothing: as this user).
signer=()
package_sign() {
    local log=$1
    shift
    "${signer[@]}" env "${good_settings[@]}" "$@" bash scripts/package.sh --sign >"$log" 2>&1
}

# A stand-in osslsigncode, first on PATH, whose verify exits 0 while what it
# prints says the signature failed: the real verify's lines, its "ok" made
# "failed". Everything else is the real one's.
signing_failing_verify=$signing_scratch/failing-verify
mkdir -p "$signing_failing_verify"
cat >"$signing_failing_verify/osslsigncode" <<STANDIN
#!/bin/sh
[ "\$1" = verify ] || exec "$(command -v osslsigncode)" "\$@"
"$(command -v osslsigncode)" "\$@" | sed 's/^Signature verification: ok/Signature verification: failed/'
exit 0
STANDIN
chmod +x "$signing_failing_verify/osslsigncode"

signing_refusals() {
    echo "== signing: the refusals, before anything is built"
    local wrong_pin=$signing_scratch/wrong-pin
    echo "not-the-pin" >"$wrong_pin"
    local empty_pin=$signing_scratch/empty-pin
    : >"$empty_pin"
    # Files that are there but cannot be read, and the refusals run as a
    # signer who is not root would run them: as root, without the
    # capabilities that pass over file permissions.
    local unreadable_cert=$signing_scratch/unreadable.crt unreadable_module=$signing_scratch/unreadable.so
    install -m 000 "$authority/signer.crt" "$unreadable_cert"
    install -m 000 "$softhsm_module" "$unreadable_module"
    [ "$(id -u)" -ne 0 ] || signer=(setpriv --inh-caps=-dac_override,-dac_read_search
        --bounding-set=-dac_override,-dac_read_search --)
    # What is wrong | the settings that make it so (^ between two) | what the
    # last line says.
    local cases=(
        "no time-stamp server|TOLVDMI_SIGN_TSA=|no time-stamp server named"
        "no code-signing purpose|TOLVDMI_SIGN_CERT=$authority/email.crt|not for code signing"
        "expired|TOLVDMI_SIGN_CERT=$authority/expired.crt|expired on"
        "not yet valid|TOLVDMI_SIGN_CERT=$authority/future.crt|is not valid before"
        "key of another certificate (token)|TOLVDMI_SIGN_KEY=pkcs11:token=tolvdmi-test;object=other;type=private|does not belong to the certificate"
        "key of another certificate (file)|TOLVDMI_SIGN_KEY=$authority/other.p8|does not belong to the certificate"
        "wrong PIN|TOLVDMI_SIGN_PIN_FILE=$wrong_pin|PIN or passphrase in .* does not open the key"
        "wrong passphrase of a key file|TOLVDMI_SIGN_KEY=$authority/signer-enc.p8^TOLVDMI_SIGN_PIN_FILE=$wrong_pin|PIN or passphrase in .* does not open the key"
        "encrypted key file without a passphrase|TOLVDMI_SIGN_KEY=$authority/signer-enc.p8^TOLVDMI_SIGN_PIN_FILE=|is encrypted: set TOLVDMI_SIGN_PIN_FILE"
        "no server answering|TOLVDMI_SIGN_TSA=$dead_url ${dead_url%/}/again|none of the time-stamp servers answered"
        "an empty PIN file|TOLVDMI_SIGN_PIN_FILE=$empty_pin|PIN file .* is empty: put the PIN"
        "a PIN file that is a folder|TOLVDMI_SIGN_PIN_FILE=$signing_scratch|PIN file .* is no regular file: put the PIN"
        "a key file that holds no key|TOLVDMI_SIGN_KEY=$authority/root.crt^TOLVDMI_SIGN_PIN_FILE=|no PEM private key in .*: name the PEM"
        "a token that is not there|TOLVDMI_SIGN_KEY=pkcs11:token=no-such-token;object=signer;type=private|cannot sign with the key .*: name the token's PKCS#11 library"
        "servers answering an HTTP error and no time stamp|TOLVDMI_SIGN_TSA=${tsa_url}http-error   ${tsa_url}garbage|none of the time-stamp servers answered"
        "the intermediate before the signing certificate|TOLVDMI_SIGN_CERT=$authority/chain-reversed.pem|first certificate in .* put the code-signing certificate first"
        "no intermediate after a certificate that needs it|TOLVDMI_SIGN_CERT=$authority/chained.crt|does not verify against the roots.* put the certificate's intermediates after it"
        "a signature that does not verify|TOLVDMI_SIGN_CA=$authority/stranger.crt|does not verify against the roots"
        "roots that cannot be read|TOLVDMI_SIGN_CA=$signing_scratch/no-such-roots.pem|cannot read the roots .*: name a readable PEM file"
        "a token without a PIN file|TOLVDMI_SIGN_PIN_FILE=|no PIN for the token: set TOLVDMI_SIGN_PIN_FILE"
        "a token without its module|TOLVDMI_SIGN_PKCS11_MODULE=|a PKCS#11 URI but no module is named"
        "a certificate that cannot be read|TOLVDMI_SIGN_CERT=$unreadable_cert|cannot read the certificate .*: name a readable PEM file"
        "a certificate that is a folder|TOLVDMI_SIGN_CERT=$signing_scratch|cannot read the certificate .*: name a readable PEM file"
        "a PKCS#11 module that cannot be read|TOLVDMI_SIGN_PKCS11_MODULE=$unreadable_module|cannot read the PKCS#11 module .*: name the token's PKCS#11 library"
        "a verification that exits 0 but says it failed|PATH=$signing_failing_verify:$PATH|does not verify against the roots"
    )
    local row what settings wanted log last faults=0 n=0 parts
    for row in "${cases[@]}"; do
        IFS='|' read -r what settings wanted <<<"$row"
        IFS='^' read -r -a parts <<<"$settings"
        n=$((n + 1))
        log=$signing_test/refusal-$n.log
        mkdir -p dist
        : >dist/stale-archive.zip # a run that refuses removes what was there
        if package_sign "$log" "${parts[@]}"; then
            echo "== signing: $what: the run did not refuse"
            faults=1
            continue
        fi
        last=$(tail -n 1 "$log")
        if ! grep -q "^package: .*$wanted" <<<"$last"; then
            echo "== signing: $what: last line [$last], wanted package: ...$wanted"
            faults=1
        fi
        if [ -n "$(ls -A dist)" ]; then
            echo "== signing: $what: dist/ not empty: $(ls dist)"
            faults=1
        fi
        if grep -q "== package: build" "$log"; then
            echo "== signing: $what: refused only after a build began"
            faults=1
        fi
    done
    signer=()
    [ $faults -eq 0 ]
}

# Each file signed counts as verified by what osslsigncode verify says, not
# by its exit status: with the stand-in that exits 0 while it says the
# signature failed, signing a stage is refused at its first file.
signing_verified_by_its_words() {
    echo "== signing: a signed file is verified by what osslsigncode verify says"
    local stage=$signing_test/verify-stage sigs=$signing_test/verify-sigs log=$signing_test/verify-stage.log
    rm -rf "$stage" "$sigs"
    mkdir -p "$stage/bin"
    echo 'int f(void) { return 0; }' | x86_64-w64-mingw32-gcc -x c - -shared -s -o "$stage/bin/probe.dll"
    echo 'int main(void) { return 0; }' | x86_64-w64-mingw32-gcc -x c - -s -o "$stage/bin/probe.exe"
    if env "${good_settings[@]}" "PATH=$signing_failing_verify:$PATH" \
        bash scripts/package/sign.sh stage "$stage" "$sigs" >"$log" 2>&1; then
        echo "the stage was signed though its verification said it failed"
        return 1
    fi
    tail -n 1 "$log" | grep -q "^package: the signature of probe.dll does not verify" || {
        echo "last line: $(tail -n 1 "$log")"
        return 1
    }
}

# What the check before the build takes besides the token of the full run
# (settings as in the refusals' table): key files, one encrypted with the
# passphrase in the PIN file, one plain without a PIN file; PIN files as
# other editors write them; a chain with an intermediate; paths with spaces;
# time-stamp servers apart by runs of white space, the first one dead.
key_files_accepted() {
    echo "== signing: the check before the build takes key files, PIN files, chains, paths and server lists"
    local spaced=$signing_scratch/with spaces pin_text
    pin_text=$(head -n 1 "$pin_file")
    mkdir -p "$spaced"
    printf '%s\r\n' "$pin_text" >"$spaced/pin crlf"
    printf '%s' "$pin_text" >"$spaced/pin bare"
    cp "$authority/signer-enc.p8" "$spaced/signing key.p8"
    cp "$authority/chain.pem" "$spaced/signing chain.pem"
    cp "$authority/root.crt" "$spaced/test roots.pem"
    cp "$softhsm_module" "$spaced/token module.so"
    local settings faults=0
    for settings in "TOLVDMI_SIGN_KEY=$authority/signer-enc.p8" \
        "TOLVDMI_SIGN_KEY=$authority/signer.p8^TOLVDMI_SIGN_PIN_FILE=" \
        "TOLVDMI_SIGN_PIN_FILE=$spaced/pin crlf" \
        "TOLVDMI_SIGN_PIN_FILE=$spaced/pin bare" \
        "TOLVDMI_SIGN_KEY=$spaced/signing key.p8^TOLVDMI_SIGN_PIN_FILE=$spaced/pin crlf" \
        "TOLVDMI_SIGN_CERT=$spaced/signing chain.pem^TOLVDMI_SIGN_CA=$spaced/test roots.pem^TOLVDMI_SIGN_PKCS11_MODULE=$spaced/token module.so" \
        "TOLVDMI_SIGN_TSA=  $dead_url $(printf '\n\t')  ${tsa_url}garbage    $tsa_url  "; do
        local parts
        # -d '': a line end inside a setting stays in it.
        IFS='^' read -r -d '' -a parts < <(printf '%s' "$settings") || true
        if ! env "${good_settings[@]}" "${parts[@]}" bash scripts/package/sign.sh check \
            "$signing_test/key-file-check" >"$signing_test/key-file.log" 2>&1; then
            echo "refused ${parts[*]}:"
            tail -n 3 "$signing_test/key-file.log"
            faults=1
        fi
    done
    [ $faults -eq 0 ]
}

# A time-stamp server that answers the check before the build and the three
# files of the 32-bit zip, then stops: the run fails while signing the 64-bit
# files, when dist/ already holds the 32-bit zip, and must leave dist/ empty.
server_gone_mid_run() {
    echo "== signing: the time-stamp server gone in the middle of the run"
    local port=$signing_test/short-tsa.port log=$signing_test/short-tsa.log
    python3 tests/signing/tsa_server.py "$port" "$authority/tsa.cnf" --stop-after 300 \
        --max-requests 4 2>"$signing_test/short-tsa.err" &
    local short_pid=$!
    for _ in $(seq 100); do [ -s "$port" ] && break; sleep 0.1; done
    local status=0
    package_sign "$log" "TOLVDMI_SIGN_TSA=http://127.0.0.1:$(cat "$port")/" || status=$?
    kill $short_pid 2>/dev/null || true
    local faults=0
    if [ $status -eq 0 ]; then
        echo "the run did not fail"
        return 1
    fi
    grep -q "== package: sign tolvdmi-$signing_version-win64/bin/" "$log" || {
        echo "the run did not fail while signing the 64-bit files:"
        tail -n 5 "$log"
        faults=1
    }
    tail -n 1 "$log" | grep -q "^package: none of the time-stamp servers answered .* while signing" || {
        echo "last line: $(tail -n 1 "$log")"
        faults=1
    }
    if [ -n "$(ls -A dist)" ]; then
        echo "dist/ after the failed run: $(ls dist)"
        faults=1
    fi
    [ $faults -eq 0 ]
}

# watched_for_pin NAME COMMAND...: COMMAND, its output in NAME.log of the test
# folder, watched for the PIN (tests/signing/watched_for_pin.sh).
watched_for_pin() {
    bash tests/signing/watched_for_pin.sh "$pin_file" "$signing_test" "$@"
}

signed_run() {
    echo "== signing: a signed run from the token, watched"
    watched_for_pin signed env "${good_settings[@]}" bash scripts/package.sh --sign
    rm -rf "$signing_test/signed"
    cp -a dist "$signing_test/signed"
    cp -a "build/package/tolvdmi-$signing_version-win32" "build/package/tolvdmi-$signing_version-win64" \
        "$signing_test/signed/"
}

# unpack_signable DIST TO: the zips' folders and the NuGet package, as
# Tolv.TolvDmi.VERSION/, into TO: the paths the signatures' zip names.
unpack_signable() {
    local name
    for name in win32 win64; do
        python3 -m zipfile -e "$1/tolvdmi-$signing_version-$name.zip" "$2"
    done
    python3 -m zipfile -e "$1/Tolv.TolvDmi.$signing_version.nupkg" "$2/Tolv.TolvDmi.$signing_version"
}

# What --sign signs, as the signatures' zip names it (NAME.sig each).
signed_paths() {
    local name file
    for name in win32 win64; do
        for file in TOLVDMI.dll TolvHwIo.dll tolvdmi.exe; do
            echo "tolvdmi-$signing_version-$name/bin/$file"
        done
    done
    for file in net45 netstandard2.0; do
        echo "Tolv.TolvDmi.$signing_version/lib/$file/Tolv.TolvDmi.dll"
    done
}

# verify_signed FILE: chain, digest and time stamp against the test root, as
# osslsigncode reports them.
verify_signed() {
    if ! osslsigncode verify -CAfile "$authority/root.crt" -TSA-CAfile "$authority/root.crt" \
        -in "$1" >"$signing_test/verify.log" 2>&1 ||
        ! grep -q "^Signature verification: ok" "$signing_test/verify.log" ||
        ! grep -q "^Timestamp Server Signature verification: ok" "$signing_test/verify.log" ||
        ! grep -q "^Message digest algorithm *: SHA256" "$signing_test/verify.log"; then
        echo "$1 does not verify:"
        cat "$signing_test/verify.log"
        return 1
    fi
}

# verify_sums FOLDER: FOLDER/SHA256SUMS.p7s verifies as the README says, is
# made by the signing certificate, and does not verify for another list.
verify_sums() {
    local folder=$1
    (cd "$folder" && openssl cms -verify -binary -inform DER -in SHA256SUMS.p7s -content SHA256SUMS \
        -CAfile "$authority/root.crt" -purpose any -out /dev/null) 2>"$signing_test/sums-verify.log" &&
        grep -q "Verification successful" "$signing_test/sums-verify.log" || {
        echo "$folder/SHA256SUMS.p7s does not verify:"
        cat "$signing_test/sums-verify.log"
        return 1
    }
    openssl pkcs7 -inform DER -in "$folder/SHA256SUMS.p7s" -print_certs -noout | grep -q "CN *= *TolvDmi Test" || {
        echo "$folder/SHA256SUMS.p7s carries no certificate of the signer"
        return 1
    }
    { cat "$folder/SHA256SUMS" && echo "0000  another-file"; } >"$signing_test/other-sums"
    if openssl cms -verify -binary -inform DER -in "$folder/SHA256SUMS.p7s" -content "$signing_test/other-sums" \
        -CAfile "$authority/root.crt" -purpose any -out /dev/null 2>/dev/null; then
        echo "$folder/SHA256SUMS.p7s verifies for a changed list"
        return 1
    fi
}

# Every file --sign signs, in the zips and in the NuGet package: chain,
# digest and time stamp verify against the test root; the signatures' zip
# holds a signature of each; SHA256SUMS lists every file of dist/ but its
# own signature, which verifies.
signed_files_verify() {
    echo "== signing: every signed file verifies (chain, digest, time stamp), and SHA256SUMS.p7s"
    local signed=$signing_test/signed path faults=0
    (cd "$signed" && sha256sum -c --quiet SHA256SUMS)
    local listed present
    listed=$(awk '{ print $2 }' "$signed/SHA256SUMS" | sort)
    present=$(cd "$signed" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.p7s -printf '%P\n' |
        sort)
    if [ "$listed" != "$present" ]; then
        echo "SHA256SUMS lists [$listed], dist/ holds [$present]"
        faults=1
    fi
    verify_sums "$signed" || faults=1
    local sigs
    sigs=$(python3 -m zipfile -l "$signed/tolvdmi-$signing_version-signatures.zip" | awk 'NR > 1 { print $1 }' |
        grep -v '/$' | sort)
    if [ "$sigs" != "$(signed_paths | sed 's/$/.sig/' | sort)" ]; then
        echo "the signatures' zip holds [$sigs]"
        faults=1
    fi
    unpack_signable "$signed" "$signed/unpacked"
    for path in $(signed_paths); do
        verify_signed "$signed/unpacked/$path" || faults=1
    done
    [ $faults -eq 0 ]
}

# The NuGet assemblies and SHA256SUMS of the unsigned run signed by sign.sh
# with an encrypted key file and a chain with an intermediate, watched for
# the PIN as the signed run is; each verifies.
key_file_signing() {
    echo "== signing: the NuGet assemblies and SHA256SUMS from an encrypted key file, watched"
    local root=$signing_test/key-file/Tolv.TolvDmi.$signing_version sigs=$signing_test/key-file/sigs
    rm -rf "$signing_test/key-file"
    mkdir -p "$root" "$signing_test/key-file/sums"
    cp -a "build/package/Tolv.TolvDmi.$signing_version/lib" "$root/"
    cp dist/SHA256SUMS "$signing_test/key-file/sums/"
    # Both signings in one watched run.
    watched_for_pin key-file env "${good_settings[@]}" "TOLVDMI_SIGN_KEY=$authority/signer-enc.p8" \
        "TOLVDMI_SIGN_CERT=$authority/chain.pem" sh -c '
            bash scripts/package/sign.sh files "$1" "$2" \
                lib/net45/Tolv.TolvDmi.dll lib/netstandard2.0/Tolv.TolvDmi.dll &&
            bash scripts/package/sign.sh sums "$3" "$4"' key-file-sign "$root" "$sigs" \
        "$signing_test/key-file/sums/SHA256SUMS" "$signing_test/key-file/work"
    local faults=0 framework
    for framework in net45 netstandard2.0; do
        verify_signed "$root/lib/$framework/Tolv.TolvDmi.dll" || faults=1
        [ -s "$sigs/Tolv.TolvDmi.$signing_version/lib/$framework/Tolv.TolvDmi.dll.sig" ] || {
            echo "no signature of lib/$framework/Tolv.TolvDmi.dll written"
            faults=1
        }
    done
    verify_sums "$signing_test/key-file/sums" || faults=1
    [ $faults -eq 0 ]
}

# bills_of_materials PLACE: every artifact of a folder (or one artifact)
# against its bill: the schema, its bytes, the Debian packages it names.
bills_of_materials() {
    python3 -W ignore::DeprecationWarning tests/package/check_bom.py "$schema_dir" "$signing_version" \
        "$signing_epoch" "$signing_commit" "$@"
}

# What no release of today holds: a .tar.xz (the unsigned run's Linux tree
# packed again) gets its bill of materials; an artifact with a binary no
# row of sbom.py's table names gets none; and check_bom.py finds each fault
# of a table of wrong bills.
bills_of_more_kinds() {
    echo "== signing: the bill of a .tar.xz, none for an unknown binary, and the faults of wrong bills"
    local more=$signing_test/more-kinds linux=tolvdmi-$signing_version-linux-x86_64
    rm -rf "$more"
    mkdir -p "$more/xz" "$more/unknown/$linux/bin"
    tar -C build/package -cJf "$more/xz/$linux-again.tar.xz" "$linux"
    python3 scripts/package/sbom.py "$more/xz" "$signing_version" build/package/build-linux-x86_64
    bills_of_materials "$more/xz"
    cp /usr/bin/true "$more/unknown/$linux/bin/true"
    tar -C "$more/unknown" -cJf "$more/unknown/$linux-unknown.tar.xz" "$linux"
    rm -rf "${more:?}/unknown/$linux"
    if python3 scripts/package/sbom.py "$more/unknown" "$signing_version" build/package/build-linux-x86_64 \
        >"$more/unknown.log" 2>&1; then
        echo "sbom.py wrote a bill for a binary its table does not name"
        return 1
    fi
    grep -q "bin/true: a binary (elf) that no row of LINKED_IN names" "$more/unknown.log" || {
        cat "$more/unknown.log"
        return 1
    }
    python3 -W ignore::DeprecationWarning tests/package/check_bom_faults.py "$schema_dir" "$signing_version" \
        "$signing_epoch" "$signing_commit" "dist/tolvdmi_${signing_version}-1_amd64.deb" \
        "dist/tolvdmi-$signing_version-win64.zip"
}

# The unsigned run; its files with the published signatures attached are the
# signed files. Each signature is DER PKCS#7 and nothing else (what every
# osslsigncode attaches once made PEM as the README says, and newer ones
# take as it is): attached both ways.
unsigned_run_and_attach() {
    echo "== signing: an unsigned run; the detached signatures give the signed files"
    bash scripts/package.sh >"$signing_test/unsigned.log" 2>&1 || {
        tail -n 30 "$signing_test/unsigned.log"
        return 1
    }
    bills_of_materials dist
    local sigs=$signing_test/sigs unsigned=$signing_test/unsigned path faults=0
    python3 -m zipfile -e "dist/tolvdmi-$signing_version-signatures.zip" "$sigs" 2>/dev/null && {
        echo "an unsigned run made the signatures' zip"
        faults=1
    }
    [ ! -e dist/SHA256SUMS.p7s ] || {
        echo "an unsigned run signed SHA256SUMS"
        faults=1
    }
    python3 -m zipfile -e "$signing_test/signed/tolvdmi-$signing_version-signatures.zip" "$sigs"
    unpack_signable dist "$unsigned"
    for path in $(signed_paths); do
        local attached=$signing_test/attached/$path
        mkdir -p "$(dirname "$attached")"
        if osslsigncode verify -in "$unsigned/$path" >/dev/null 2>&1; then
            echo "$path of the unsigned run carries a signature"
            faults=1
        fi
        local sig=$sigs/$path.sig
        if ! openssl pkcs7 -inform DER -in "$sig" -outform DER -out "$signing_test/sig.der" 2>/dev/null ||
            ! cmp -s "$sig" "$signing_test/sig.der"; then
            echo "$path.sig is not a DER PKCS#7 signature alone"
            faults=1
        fi
        openssl pkcs7 -inform DER -in "$sig" -out "$signing_test/sig.pem"
        local form forms=("$signing_test/sig.pem")
        if signing_attaches_der; then
            forms=("$sig" "${forms[@]}")
        fi
        for form in "${forms[@]}"; do
            rm -f "$attached"
            osslsigncode attach-signature -sigin "$form" \
                -CAfile "$authority/root.crt" -TSA-CAfile "$authority/root.crt" \
                -in "$unsigned/$path" -out "$attached" >"$signing_test/attach.log" 2>&1 || {
                cat "$signing_test/attach.log"
                faults=1
            }
            if ! cmp "$attached" "$signing_test/signed/unpacked/$path"; then
                echo "$path: the unsigned file with $form attached is not the signed file"
                faults=1
            fi
        done
    done
    [ $faults -eq 0 ]
}

# Whether the installed osslsigncode attaches a DER signature as it is:
# Debian 12's 2.5 reads only PEM there ("Unable to extract valid signature"),
# which the README's openssl step is for; 2.9, the earliest later one this
# suite has run with, takes the DER file.
signing_attaches_der() {
    local version
    version=$(osslsigncode --version 2>&1 | sed -n '1s/^osslsigncode \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
    [ -n "$version" ] || return 0
    set -- $version
    [ "$1" -gt 2 ] || { [ "$1" -eq 2 ] && [ "$2" -ge 9 ]; }
}

# The signed DLLs and tool under Wine answer as the unsigned ones: a caller
# of all eighteen exports and tolvdmi.exe, from a sample's BIOS area put
# behind TolvHwIo.dll.
signed_answer_as_unsigned() {
    local name mingw
    cp samples/i440fx-nolt-every-option.bin "$signing_test/sample.bin"
    for name in win32 win64; do
        mingw=$(windows_arch "$name" mingw)
        echo "== signing: $name: the signed binaries under Wine answer as the unsigned"
        local package=tolvdmi-$signing_version-$name out=$signing_test/wine-$name
        mkdir -p "$out"
        local signed=$signing_test/signed/unpacked/$package unsigned=$signing_test/unsigned/$package
        $mingw-gcc -std=c99 -O2 -Wall -Wextra -Werror -I "$unsigned/include" tests/package/all_exports.c \
            -L "$unsigned/lib" -lTOLVDMI -Wl,--disable-stdcall-fixup -o "$out/caller.exe"
        $mingw-gcc -std=c99 -O2 -Wall -Wextra -Werror tests/support/physical_memory_host.c \
            -o "$out/physical_memory_host.exe"
        cp "$out/caller.exe" "$signed/bin/"
        cp "$out/caller.exe" "$unsigned/bin/"
        wine_environment "$(windows_arch "$name" wine)"
        local wine=(env "${wine_env[@]}")
        "${wine[@]}" sh tests/win32/wine_prefix.sh >"$out/wine_prefix.log" 2>&1 || {
            cat "$out/wine_prefix.log"
            return 1
        }
        local kind program
        for kind in signed unsigned; do
            local bin
            [ $kind = signed ] && bin=$signed/bin || bin=$unsigned/bin
            for program in "tolvdmi.exe query --json" caller.exe; do
                (cd "$bin" && "${wine[@]}" timeout 120 wine "$out/physical_memory_host.exe" \
                    "Z:$signing_test/sample.bin" "$program" >"$out/$kind-${program%% *}.txt")
            done
        done
        for program in tolvdmi.exe caller.exe; do
            if ! cmp "$out/signed-$program.txt" "$out/unsigned-$program.txt"; then
                echo "$name: $program answers differently with the signed binaries"
                diff "$out/signed-$program.txt" "$out/unsigned-$program.txt" | head -n 20
                return 1
            fi
        done
        grep -q "GenuineNOLT" "$out/signed-tolvdmi.exe.txt" || {
            echo "$name: the signed tolvdmi.exe did not read the sample:"
            head -n 20 "$out/signed-tolvdmi.exe.txt"
            return 1
        }
    done
}

signing_refusals
signing_verified_by_its_words
key_files_accepted
server_gone_mid_run
signed_run
signed_files_verify
echo "== signing: the signed run's bills of materials"
bills_of_materials "$signing_test/signed"
unsigned_run_and_attach
key_file_signing
bills_of_more_kinds
signed_answer_as_unsigned
kill $tsa_pid 2>/dev/null || true
# The signed run's files go with the scratch folder; dist/ is the unsigned run's.
rm -rf "$signing_test/signed" "$signing_test/sigs"
