#!/usr/bin/env bash
# The desktop entry that makes tallywise:// links open the shell, installed into a throw-away
# home: the default handler of the scheme, running the given binary with the link.
#   desktop_entry_test.sh <tallywise>
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config
passed=0 failed=0
check() {
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   - $what"; else failed=$((failed + 1)); echo "FAIL - $what"; fi
}
# A path that needs the Exec key's quoting.
mkdir -p "$home/odd \"dir\" \$x"
ln -s "$(realpath "$1")" "$home/odd \"dir\" \$x/tallywise"
"$root/scripts/install-desktop-entry.sh" "$home/odd \"dir\" \$x/tallywise"
entry=$XDG_DATA_HOME/applications/tallywise.desktop
check "the entry is installed" test -s "$entry"
check "it handles the tallywise scheme" grep -qx "MimeType=x-scheme-handler/tallywise;" "$entry"
check "it runs the binary, quoted, with the link" \
  grep -qxF "Exec=\"$home/odd \\\\\"dir\\\\\" \\\\\$x/tallywise\" %u" "$entry"
check "it is the default handler" \
  grep -q "tallywise.desktop" <<<"$(gio mime x-scheme-handler/tallywise 2>/dev/null | head -n 1)"
# What the desktop runs when a link is opened: a stand-in at the same odd path records it.
real=$(realpath "$1")
rm "$home/odd \"dir\" \$x/tallywise"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/launched"\n' "$home" >"$home/odd \"dir\" \$x/tallywise"
chmod +x "$home/odd \"dir\" \$x/tallywise"
gio open "tallywise://verify-email?token=abc" 2>/dev/null
for _ in $(seq 1 50); do [ -s "$home/launched" ] && break; sleep 0.1; done
check "opening a link runs the binary with exactly that link" [ "$(cat "$home/launched" 2>/dev/null)" = "tallywise://verify-email?token=abc" ]
ln -sf "$real" "$home/odd \"dir\" \$x/tallywise"

# Installing again changes nothing.
before=$(cat "$entry")
"$root/scripts/install-desktop-entry.sh" "$home/odd \"dir\" \$x/tallywise"
check "installing twice is harmless" [ "$before" = "$(cat "$entry")" ]
check "and leaves it the default handler" \
  grep -q "tallywise.desktop" <<<"$(gio mime x-scheme-handler/tallywise 2>/dev/null | head -n 1)"
echo "desktop entry: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
