#!/usr/bin/env bash
# Runs inside the private session bus of xvfb_shell_test.sh: an unlocked keyring of its own and a
# loopback HTTP server, then the probe against both, with outside keyring tools in between.
#   native_services_session.sh <tallywise-probe> <artifacts dir> <work dir>
# Leaves shell-native*.out, shell-native-*.txt and shell-native-server.log in the artifacts dir.
set -uo pipefail
probe=$1
artifacts=$2
work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

# Nothing of the machine's keyring or proxies: a fresh login keyring with a known password.
export XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_DATA_HOME/keyrings" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A second collection, "other", in gnome-keyring's file form for keyrings without a password.
printf '[keyring]\ndisplay-name=other\nctime=0\nmtime=0\nlock-on-idle=false\nlock-after=false\n' \
  >"$XDG_DATA_HOME/keyrings/other.keyring"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
secrets() {  # secrets <method> <arguments...>: a call to the Secret Service itself
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "org.freedesktop.Secret.Service.$1" "${@:2}"
}
keyring() {  # keyring [--replace]: the daemon, its login keyring unlocked with the known password
  printf 'tallywise-test\n' | gnome-keyring-daemon "$@" --unlock --components=secrets --daemonize >/dev/null 2>&1
  # Until the daemon holds its bus name, a client would have the bus start a second, locked one.
  for _ in $(seq 1 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
    sleep 0.05
  done
}
keyring
item=(service com.corvane.ledger.macos account ledger_refresh_token_v1)

# An HTTPS server whose certificate no public root signed. The machine's trust settings are told
# to trust it: the bridge must refuse it all the same, since it trusts only its compiled-in roots.
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
export SSL_CERT_FILE=$work/cert.pem SSL_CERT_DIR=$work

python3 "$here/bridge_test_server.py" "$work/port" "$artifacts/shell-native-server.log" &
server=$!
python3 "$here/bridge_test_server.py" "$work/tls-port" "$artifacts/shell-native-tls-server.log" "$work/cert.pem" "$work/key.pem" &
tls_server=$!
trap 'kill $server $tls_server 2>/dev/null' EXIT
for _ in $(seq 1 100); do [ -s "$work/port" ] && [ -s "$work/tls-port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(cat "$work/port")/api"
tls_base="https://127.0.0.1:$(cat "$work/tls-port")/api"
echo "$base" >"$artifacts/shell-native-base.txt"

native() {  # native <name> <mode> [more probe arguments]
  local name=$1 mode=$2; shift 2
  xvfb-run -n "${TALLYWISE_XVFB_FROM:-99}" -a -s "-screen 0 1600x1200x24" "$probe" --path / --native-checks "$here/probe/native_checks.js" \
    --native-js "$root/web/native.js" --api-base "$base" --native-mode "$mode" "$@" \
    >"$artifacts/shell-$name.out" 2>"$artifacts/shell-$name.stderr"
  echo "status=$?" >>"$artifacts/shell-$name.out"
}

native native all --tls-base "$tls_base" --dialog-answers "Delete,Cancel,<escape>,OK"
# What the page left behind is a real Secret Service item, and only one.
secret-tool lookup "${item[@]}" >"$artifacts/shell-native-lookup.txt" 2>&1
secret-tool search --all "${item[@]}" 2>/dev/null | grep -c '^\[' >"$artifacts/shell-native-items.txt"
# Bytes that are not UTF-8, stored by an outside tool.
printf 'tok\xffen' | secret-tool store --label="not UTF-8" "${item[@]}"
native native-invalid keychain-read
# Deleted by an outside tool.
secret-tool clear "${item[@]}"
native native-cleared keychain-read

# ---- copies in another collection ----
# "other" is a keyring without a password (loaded from its file at start, locked until asked):
# the shell unlocks it on its own, no prompt needed. A copy is put there by making it the default
# collection for one outside store.
login=/org/freedesktop/secrets/collection/login
other=/org/freedesktop/secrets/collection/other
copies() {  # the object paths of every copy of the item, locked or not
  secrets SearchItems dict:string:string:service,com.corvane.ledger.macos,account,ledger_refresh_token_v1 |
    grep -o 'object path "[^"]*"' | cut -d'"' -f2 | grep -v '^/$'
}
secrets Unlock array:objpath:$other >/dev/null
secrets SetAlias string:default objpath:$other >/dev/null
printf 'in-other' | secret-tool store --label="Tallywise refresh token" "${item[@]}"
secrets SetAlias string:default objpath:$login >/dev/null
secrets Lock array:objpath:$other >/dev/null
copies >"$artifacts/shell-native-copies-before.txt"
native native-other-write keychain-write
copies >"$artifacts/shell-native-copies-after-write.txt"
secret-tool lookup "${item[@]}" >"$artifacts/shell-native-other-lookup.txt" 2>&1
# A second copy in the default collection, the first locked again: a removal removes both.
printf 'in-login' | secret-tool store --label="Tallywise refresh token" "${item[@]}"
secrets Lock array:objpath:$other >/dev/null
copies >"$artifacts/shell-native-copies-before-delete.txt"
native native-other-delete keychain-delete
copies >"$artifacts/shell-native-copies-after-delete.txt"

# ---- a locked keyring that cannot be unlocked (the prompt has no display) ----
# A copy exists: reading, writing and deleting all fail, and the copy is still there afterwards.
printf 'kept-while-locked' | secret-tool store --label="Tallywise refresh token" "${item[@]}"
secrets Lock array:objpath:$login >/dev/null
native native-locked keychain-locked
# No copy, and the default collection locked: a new item cannot be made either. A new daemon
# unlocks the keyring again (the old one would need its prompt), to look and to clear.
keyring --replace
secret-tool lookup "${item[@]}" >"$artifacts/shell-native-locked-lookup.txt" 2>&1
secret-tool clear "${item[@]}"
secrets Lock array:objpath:$login >/dev/null
native native-locked-create keychain-write
