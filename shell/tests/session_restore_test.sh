#!/usr/bin/env bash
# A user signs in through the real shell, closes it and starts it again: the session comes back
# from the keychain, and no sign-in screen is shown. The shell talks to the real server on the
# address the front end is built with (http://localhost:8787/api), in a session bus with a
# keyring of its own.
#   session_restore_test.sh <tallywise-probe> <tallywise-server> <artifacts dir>
set -uo pipefail
probe=$1
server_bin=$2
artifacts=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$artifacts"

if [ "${4:-}" != --inside ]; then
  for tool in xvfb-run dbus-run-session gnome-keyring-daemon secret-tool curl; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
  done
  exec env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- "$0" "$probe" "$server_bin" "$artifacts" --inside
fi

work=$(mktemp -d)
export XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_DATA_HOME/keyrings" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
printf 'tallywise-test\n' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1
for _ in $(seq 1 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q true && break
  sleep 0.05
done
item=(service com.corvane.ledger.macos account ledger_refresh_token_v1)

passed=0
failed=0
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   - $what"
  else failed=$((failed + 1)); echo "FAIL - $what"; fi
}

port=8787
if curl -s -o /dev/null "http://127.0.0.1:$port/"; then
  echo "FAIL - port $port, which the front end is built to call, is taken by another program"
  exit 1
fi
"$server_bin" --listen 127.0.0.1 --port "$port" --data "$work/server" --no-verification >"$artifacts/session-restore-server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do curl -fs "http://127.0.0.1:$port/api/health" >/dev/null 2>&1 && break; sleep 0.1; done
check "the server answers" curl -fs -o /dev/null "http://127.0.0.1:$port/api/health"
check "an account to sign in with" curl -fs -o /dev/null -H 'Content-Type: application/json' \
  -d '{"email":"restore@example.com","password":"correct horse 1"}' "http://127.0.0.1:$port/api/auth/register"

out=""
value() { grep -m1 "^probe\.$1=" <<<"$out" | cut -d= -f2-; }
run() {  # run <name> <probe arguments...>
  local name=$1; shift
  out=$(xvfb-run -n 299 -a -s "-screen 0 1600x1200x24" "$probe" --xdg-storage --screenshot "$artifacts/session-restore-$name" \
        "$@" 2>"$artifacts/session-restore-$name.stderr")
  echo "status=$?" >>"$artifacts/session-restore-$name.out"
  printf '%s\n' "$out" >>"$artifacts/session-restore-$name.out"
  grep '^probe\.\(location\|page_script\|error\)' <<<"$out" | sed 's/^/       /'
}

run sign-in --path /login --wait-for "Sign in with Email" --page-script "$here/probe/sign_in.js" --then-wait-for "Settings"
check "first start: signed in through the sign-in screen" [ "$(value page_script.result)" = submitted ]
check "first start: the tabs show" grep -q "Settings" <<<"$(value page_script.text)"
check "first start: the refresh token is in the keychain" test -n "$(secret-tool lookup "${item[@]}" 2>/dev/null)"
token_before=$(secret-tool lookup "${item[@]}" 2>/dev/null)

run restart --path / --wait-for "Settings"
check "second start: the tabs show, with no sign-in screen" [ -z "$(value error)" ]
check "second start: at the start route, not the welcome screen" [ "$(value location)" = "tallywise://app/" ]
check "second start: no sign-in texts" bash -c '! grep -q "Sign in with Email\|Get started" <<<"$1"' _ "$(value text)"
check "second start: the server renewed the session with the stored token" \
  grep -q "POST /api/auth/refresh 200" "$artifacts/session-restore-server.log"
token_after=$(secret-tool lookup "${item[@]}" 2>/dev/null)
check "second start: the keychain holds the rotated token" [ -n "$token_after" ] && [ "$token_after" != "$token_before" ]

echo "# $passed passed, $failed failed; screenshots in $artifacts/session-restore-*"
[ "$failed" -eq 0 ]
