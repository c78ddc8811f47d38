#!/usr/bin/env bash
# Makes the desktop open tallywise:// links (from the verification and password-reset e-mails,
# through the server's page) in this build of the shell: a desktop entry for it in the user's
# applications folder, named the default handler of x-scheme-handler/tallywise.
#   install-desktop-entry.sh <path of the tallywise binary>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath -s "$1")
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
# The Exec key quotes its program, and inside quotes \, ", ` and $ are escaped with a backslash,
# which the key's own string escapes then double once more.
escaped=$(printf '%s' "$bin" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g')
while IFS= read -r line; do
  if [ "$line" = "Exec=@EXEC@ %u" ]; then printf 'Exec="%s" %%u\n' "$escaped"; else printf '%s\n' "$line"; fi
done <"$root/shell/tallywise.desktop.in" >"$apps/tallywise.desktop.tmp"
mv "$apps/tallywise.desktop.tmp" "$apps/tallywise.desktop"
gio mime x-scheme-handler/tallywise tallywise.desktop >/dev/null
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
