#!/usr/bin/env bash
# Starts the test build of the shell under Xvfb with a private session bus, once per route, and
# checks what the window and the page show. Screenshots go to the artifacts directory.
#   xvfb_shell_test.sh <tallywise-probe> <artifacts dir> <fixture|real> <tallywise-fake-portal> <tallywise> [part]
# The part is "page" (the window, routes, links, storage and appearance), "native" (the page's
# native services: keychain, HTTP bridge, dialogs) or "all"; ctest runs the two parts side by side.
set -uo pipefail
probe=$1
artifacts=$2
front_end=${3:-real}
fake_portal=${4:-}
shell_bin=${5:-}
part=${6:-all}
wanted() { [ "$part" = all ] || [ "$part" = "$1" ]; }
# xvfb-run -a takes the first free display from the number that -n gave before it, and two runs
# that start at once may pick the same one: the parts (and session_restore_test.sh) search from
# numbers far apart.
if [ "$part" = native ]; then export TALLYWISE_XVFB_FROM=199; else export TALLYWISE_XVFB_FROM=99; fi
mkdir -p "$artifacts"

# What the front end shows. The fixture (shell/tests/fixture_dist) stands in until the real front
# end lands; REAL_WELCOME_HEADING is the English title of the welcome screen.
FIXTURE_WELCOME_HEADING="Welcome to Tallywise"
REAL_WELCOME_HEADING="Welcome"
NOT_FOUND_HEADING="Oops!"
WELCOME_PATH="/welcome"  # where a signed-out start lands, by history.pushState
UNKNOWN_PATH="/this/route/does/not/exist"
if [ "$front_end" = fixture ]; then welcome=$FIXTURE_WELCOME_HEADING; else welcome=$REAL_WELCOME_HEADING; fi

for tool in xvfb-run dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done

passed=0
failed=0
out=""
err=""
check() {  # check <description> <command...>
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   - $what"
  else failed=$((failed + 1)); echo "FAIL - $what"; fi
}
value() { grep -m1 "^probe\.$1=" <<<"$out" | cut -d= -f2-; }
is() { [ "$(value "$1")" = "$2" ] || { echo "       probe.$1 is '$(value "$1")', expected '$2'"; return 1; }; }
has() { grep -qF -- "$2" <<<"$(value "$1")" || { echo "       probe.$1 is '$(value "$1")', lacks '$2'"; return 1; }; }
lacks() { ! grep -qF -- "$2" <<<"$(value "$1")" || { echo "       probe.$1 is '$(value "$1")', has '$2'"; return 1; }; }
line() { grep -qxF -- "probe.$1" <<<"$out" || { echo "       no line probe.$1"; return 1; }; }
# WebKit writes the page's console, its own policy reports included, to standard error. These runs
# have no keyring on their session bus, so the start-up restore cannot read the keychain and says
# so under its own scope, as it does on any desktop without one; that line is expected here (the
# keychain itself is tested with a keyring below and in session_restore_test.sh).
console_count() { grep -v -- '\[Tallywise:auth\.restoreSession\]' <<<"$err" | grep -c -- "$1"; }
console_is() {  # console_is <pattern> <count>
  local n; n=$(console_count "$1")
  [ "$n" -eq "$2" ] || { echo "       $n console lines match '$1', expected $2:"; grep -- "CONSOLE" <<<"$err" | sed 's/^/         /'; return 1; }
}

# The shell's own failure lines ("[Tallywise:shell.<place>] ..."), which only some runs provoke.
shell_failures() { grep '^\[Tallywise:shell\.' <<<"$err"; }
wrap=()  # a command that runs the rest inside the session bus, e.g. the fake settings portal
run_probe() {  # run_probe <name> <probe arguments...>
  local name=$1; shift
  echo "# $name: $*"
  out=$(dbus-run-session -- "${wrap[@]}" xvfb-run -n "$TALLYWISE_XVFB_FROM" -a -s "-screen 0 1600x1200x24" \
        "$probe" --screenshot "$artifacts/shell-$name" "$@" 2>"$artifacts/shell-$name.stderr")
  local status=$?
  err=$(cat "$artifacts/shell-$name.stderr")
  grep '^probe\.' <<<"$out" | sed 's/^/       /' | head -n 80
  grep 'CONSOLE' <<<"$err" | sed 's/^/       console: /' | head -n 20
  check "$name: the probe ran to its end, and closing the window ended the application" [ "$status" -eq 0 ]
  check "$name: document title" is title "Tallywise"
  check "$name: no policy violation while loading" is violation_count 0
  if grep -q -- --check-policy <<<"$*"; then
    # The policy check itself logs one error to prove the console is captured, and provokes
    # exactly one refusal.
    check "$name: the console is captured" console_is "CONSOLE ERROR probe: console channel check" 1
    check "$name: the only policy report in the console is the provoked one" console_is "CONSOLE SECURITY" 1
    check "$name: no other console error" console_is "CONSOLE.*ERROR" 2
  else
    check "$name: no policy report in the console" console_is "CONSOLE SECURITY" 0
    check "$name: no console error" console_is "CONSOLE.*ERROR" 0
  fi
  check "$name: the WebAssembly module compiled under the policy" has wasm ": ok"
  check "$name: the module never failed" lacks wasm "Error"
  check "$name: secure context on the application origin" is secure_context true
  check "$name: page screenshot saved" test -s "$artifacts/shell-$name-page.png"
  check "$name: window screenshot saved" test -s "$artifacts/shell-$name-window.png"
  case $name in
    failures | link-refused) ;;
    *) check "$name: the shell reported no failure of its own" [ -z "$(shell_failures)" ] ;;
  esac
}

if wanted page; then
run_probe welcome --path / --wait-for "$welcome" --check-policy --check-window
check "welcome: signed-out start shows the welcome heading" has text "$welcome"
check "welcome: origin is tallywise://app" is origin "tallywise://app"
check "welcome: history.pushState works on the custom scheme" is location "tallywise://app$WELCOME_PATH"
check "welcome: local storage works on the custom scheme" is local_storage ok
check "policy: an inline script with an unlisted hash does not run" is policy.inline_script_ran false
check "policy: it is refused by the script policy" has policy.refused_by "script-src"
check "policy: exactly that one violation is reported" is policy.new_violations 1
check "policy: the console names the refused inline script" console_is "CONSOLE SECURITY ERROR Refused to execute a script because its hash" 1
check "policy: inline style attributes still apply" is policy.inline_style_applied true
check "window: one window" is window.count 1
check "window: labelled main" is window.name main
check "window: titled Tallywise" is window.title Tallywise
check "window: opens at 1200x800" is window.default_size 1200x800
check "window: shown at 1200x800" is window.size 1200x800
check "window: minimum 640x480" is window.size_request 640x480
check "window: refuses to shrink below 640x480" is window.size_after_shrink 640x480
check "window: not maximized at start" is window.maximized false
check "window: not full screen at start" is window.fullscreen false
check "window: menu bar shown" is window.show_menubar true
for menu in Tallywise File Edit View Window Help; do check "menu: $menu present" has "menu.$menu" ""; done
check "menu: Help is empty" is menu.Help 0
for item in "_Quit -> app.quit <Control>q" "About Tallywise -> app.about " "_Close Window -> win.close <Control>w"; do
  check "menu: $item" grep -qF -- "$item" <<<"$out"
done
for item in "_Undo -> win.undo <Control>z" "_Redo -> win.redo <Shift><Control>z" "Cu_t -> win.cut <Control>x" \
            "_Copy -> win.copy <Control>c" "_Paste -> win.paste <Control>v" "Select _All -> win.select-all <Control>a"; do
  check "menu: Edit has $item" line "menu.Edit.item=$item"
done
check "menu: View has the full-screen toggle" line "menu.View.item=_Fullscreen -> win.fullscreen F11"
check "menu: Window has minimize" line "menu.Window.item=Mi_nimize -> win.minimize <Control>m"
check "menu: Window has maximize" line "menu.Window.item=_Maximize -> win.maximize "
check "menu: Window has close" line "menu.Window.item=_Close -> win.close <Control>w"
check "edit: select all, copy and paste reach the page" is edit.pasted "ledger entry"
check "edit: undo reaches the page" is edit.after_undo ""

run_probe not-found --path "$UNKNOWN_PATH" --wait-for "$NOT_FOUND_HEADING"
check "not-found: an unknown path shows the not-found screen" has text "$NOT_FOUND_HEADING"
check "not-found: the address keeps the unknown path" is location "tallywise://app$UNKNOWN_PATH"

# A reload of a route path: the entry page must be served and the front end start.
run_probe reload --path /settings/
check "reload: a route path with a trailing slash serves the front end" lacks text "$NOT_FOUND_HEADING"

if [ "$front_end" = fixture ]; then
  run_probe record-chunk --path /record/42 --wait-for "Record 42"
  check "fixture: a chunk requested as %5Bid%5D is found" has text "Loaded on demand"
fi

# ---- links from the e-mails, handed over by the desktop: tallywise://verify-email?token=… ----
run_probe link-open --open "tallywise://verify-email?token=abc"
check "links: a link on the command line opens the page at its route" is location "tallywise://app/verify-email?token=abc"
if [ -n "$shell_bin" ]; then
  run_probe link-second --second-launch "$shell_bin" "tallywise://reset-password?token=Zx-9_Q" \
    --expect-location "tallywise://app/reset-password?token=Zx-9_Q"
  check "links: a second launch of tallywise hands its link over and ends" is second_launch.status 0
  check "links: the running window's page moves to the link's route" \
    is second_launch.location "tallywise://app/reset-password?token=Zx-9_Q"
  check "links: still one window" [ "$(grep -c '^probe\.window\.name=' <<<"$out")" -le 1 ]
else
  check "links: the shipped tallywise given" false
fi
run_probe link-refused --open "tallywise://verify-email?token=abc&next=/settings" --wait-for "$welcome"
check "links: anything but an exact e-mail link leaves the start page" is location "tallywise://app$WELCOME_PATH"
check "links: and is reported without the link itself" \
  [ "$(shell_failures)" = "[Tallywise:shell.links] ignored an address that is not a Tallywise e-mail link" ]

# ---- local storage outlives the application, in the user's XDG directories ----
storage=$(mktemp -d)
persisted="kept across restarts $$"
XDG_DATA_HOME=$storage/data XDG_CACHE_HOME=$storage/cache \
  run_probe persist-write --xdg-storage --local-storage-set "tallywise.probe.persist=$persisted"
check "storage: the first run found nothing of an earlier one" is local_storage ok
mode() { stat -c %a "$1" 2>/dev/null; }
for dir in data/tallywise data/tallywise/webkit cache/tallywise cache/tallywise/webkit; do
  check "storage: the XDG $dir is created owner-only" [ "$(mode "$storage/$dir")" = 700 ]
done
check "storage: WebKit keeps the page's storage there" [ -n "$(ls -A "$storage/data/tallywise/webkit" 2>/dev/null)" ]
XDG_DATA_HOME=$storage/data XDG_CACHE_HOME=$storage/cache \
  run_probe persist-read --xdg-storage --local-storage-get tallywise.probe.persist
check "storage: a restarted application reads what the last one wrote" is local_storage.get "$persisted"
rm -rf "$storage"

# ---- the shell's own failures: one line each on standard error, and the window still opens ----
# A file where the storage directory belongs (as root, permissions alone would not stop it), and
# a request for a script that the front end does not have.
storage=$(mktemp -d)
mkdir -p "$storage/data" && echo "not a directory" >"$storage/data/tallywise"
XDG_DATA_HOME=$storage/data XDG_CACHE_HOME=$storage/cache \
  run_probe failures --xdg-storage --path /static/js/gone-0000.js --wait-for "$NOT_FOUND_HEADING" \
  --local-storage-set tallywise.probe.session=here --local-storage-get tallywise.probe.session
check "failures: without its storage directory the application still starts" has text "$NOT_FOUND_HEADING"
check "failures: and the page's storage works for the session" is local_storage.get here
check "failures: the storage failure is one line in the front end's form" \
  grep -qxF "[Tallywise:shell.storage] cannot create $storage/data/tallywise/webkit: Not a directory; local storage lasts only until the application quits" <<<"$err"
check "failures: a missing script is one line in the front end's form" \
  grep -qxF "[Tallywise:shell.assets] no asset /static/js/gone-0000.js; answered with the entry page" <<<"$err"
check "failures: nothing else of the shell failed" [ "$(shell_failures | wc -l)" -eq 2 ]
rm -rf "$storage"

# ---- the desktop's light or dark preference reaches the page while it is open ----
if [ -n "$fake_portal" ]; then
  wrap=("$fake_portal" 1 --)
  run_probe appearance-portal --flip-appearance portal
  wrap=()
  check "appearance: the settings portal's dark preference holds at start" is appearance.0 "start dark"
  check "appearance: the portal's light preference reaches the page" is appearance.1 "2 light"
  check "appearance: and dark again" is appearance.2 "1 dark"
  check "appearance: no preference is GTK's own default, light" is appearance.3 "0 light"
  check "appearance: the page's change event fired for each change" is appearance.changes "light,dark,light"
else
  check "appearance: tallywise-fake-portal given" false
fi
# Without a portal, GNOME's own setting is followed (in memory: nothing of the machine's changes).
GSETTINGS_BACKEND=memory run_probe appearance-gnome --flip-appearance gnome
check "appearance: light when GNOME states no preference" is appearance.0 "start light"
check "appearance: GNOME's prefer-dark reaches the page" is appearance.1 "prefer-dark dark"
check "appearance: prefer-light too" is appearance.2 "prefer-light light"
check "appearance: back to default is light" is appearance.4 "default light"
check "appearance: the page's change event fired for each change" is appearance.changes "dark,light,dark,light"

fi

# ---- native services from the page: keychain, HTTP bridge, dialogs, bad input ----
if wanted native; then
for tool in gnome-keyring-daemon secret-tool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)"; exit 1; }
done
work=$(mktemp -d)
echo "# native services: keyring and loopback server in a session bus of their own"
# No display for the bus: a keyring prompt must fail, not wait for someone to answer it.
env -u DISPLAY -u WAYLAND_DISPLAY dbus-run-session -- "$(dirname "$0")/native_services_session.sh" "$probe" "$artifacts" "$work" 2>"$artifacts/shell-native-session.stderr"
rm -rf "$work"
base=$(cat "$artifacts/shell-native-base.txt" 2>/dev/null)
out=$(cat "$artifacts/shell-native.out" 2>/dev/null)
grep '^probe\.\(native\|dialog\|error\)' <<<"$out" | sed 's/^/       /'
native_is() { is "native.$1" "$2"; }
check "native: the probe ran to its end, and the shell survived everything the page sent" grep -qx "status=0" <<<"$out"
check "native: the page reaches the shell through its message channel" native_is in_shell true

check "keychain: no item at first" native_is keychain.read_absent null
check "keychain: write" native_is keychain.write null
check "keychain: read returns the text written" native_is keychain.read_written '"rt-1 ünïcode ✓"'
check "keychain: overwrite" native_is keychain.overwrite null
check "keychain: read returns the second token" native_is keychain.read_overwritten '"rt-2"'
check "keychain: delete" native_is keychain.delete null
check "keychain: delete again succeeds" native_is keychain.delete_again null
check "keychain: read after delete is null" native_is keychain.read_deleted null
check "keychain: the empty string is stored" native_is keychain.write_empty null
check "keychain: and read back as the empty string" native_is keychain.read_empty '""'
check "keychain: a read right after an unawaited write sees it" native_is keychain.read_after_unawaited_write '"queued"'
check "keychain: the item is a Secret Service item an outside tool reads" grep -qx "left-behind" "$artifacts/shell-native-lookup.txt"
check "keychain: writes update the item, never duplicate it" grep -qx 1 "$artifacts/shell-native-items.txt"
out=$(cat "$artifacts/shell-native-invalid.out" 2>/dev/null)
check "keychain: stored bytes that are not UTF-8 are refused, naming the sequence and its position" \
  native_is keychain.read "error: the stored refresh token is not valid UTF-8: invalid UTF-8 sequence ff at byte 3"
out=$(cat "$artifacts/shell-native-cleared.out" 2>/dev/null)
check "keychain: after an outside tool deleted the item, a read is null" native_is keychain.read null
locked="error: the keyring that holds the refresh token is locked, and it was not unlocked"
copies() { cat "$artifacts/shell-native-copies-$1.txt" 2>/dev/null; }
check "keychain: one copy, in another collection, locked, to begin with" \
  [ "$(copies before | grep -c /collection/other/)-$(copies before | wc -l)" = 1-1 ]
out=$(cat "$artifacts/shell-native-other-write.out" 2>/dev/null)
check "keychain: a write unlocks that collection when it may" native_is keychain.write null
check "keychain: and updates the copy there rather than making a second" \
  [ "$(copies after-write)" = "$(copies before)" ]
check "keychain: which holds the new token" grep -qx "written while locked" "$artifacts/shell-native-other-lookup.txt"
check "keychain: two copies in two collections before a deletion" [ "$(copies before-delete | wc -l)" -eq 2 ]
out=$(cat "$artifacts/shell-native-other-delete.out" 2>/dev/null)
check "keychain: deletion succeeds" native_is keychain.delete null
check "keychain: and removes every copy" [ -z "$(copies after-delete)" ]
out=$(cat "$artifacts/shell-native-locked.out" 2>/dev/null)
check "keychain: reading a locked keyring fails with its description, never null" native_is keychain.read "$locked"
check "keychain: writing over a locked copy fails" native_is keychain.write "$locked"
check "keychain: deleting a locked copy fails" native_is keychain.delete "$locked"
check "keychain: and the locked copy is untouched" grep -qx "kept-while-locked" "$artifacts/shell-native-locked-lookup.txt"
out=$(cat "$artifacts/shell-native-locked-create.out" 2>/dev/null)
check "keychain: a new item cannot be made in a locked collection" native_is keychain.write "$locked"
out=$(cat "$artifacts/shell-native.out" 2>/dev/null)

check "bridge: POST answered" native_is post.status 200
check "bridge: status text" native_is post.status_text OK
check "bridge: final URL" native_is post.url "$base/echo?q=1"
check "bridge: response headers as pairs" native_is post.response_header yes
check "bridge: method and path arrive" native_is post.method POST
check "bridge: the query arrives" native_is post.path "/api/echo?q=1"
check "bridge: the body arrives byte for byte" native_is post.body_unchanged true
check "bridge: the caller's headers arrive unchanged" native_is post.headers_unchanged true
check "bridge: only Host, Content-Length and libcurl's Accept-Encoding are added" native_is post.added_headers "accept-encoding,content-length,host"
check "bridge: releasing an ended body is harmless" native_is post.release_after_end null
check "bridge: 204 answered" native_is no_content.status 204
check "bridge: a 204 body is released without a read" native_is no_content.release null
check "bridge: a second release is harmless" native_is no_content.release_again null
check "bridge: a released body cannot be read" has native.no_content.read_after_release "error: request"
for i in 0 1 2 3 4; do check "bridge: outside URL $i refused with the scope message" native_is "outside.$i" true; done
check "bridge: a redirect is returned, not followed" native_is redirect.status 302
check "bridge: the final URL of a redirect is the request's" native_is redirect.url_is_request true
check "bridge: the redirect's Location comes back" native_is redirect.location /api/echo
check "bridge: a 4 MiB body arrives intact through the bounded buffer" native_is big.intact true
check "bridge: in several chunks" native_is big.several_chunks true
check "bridge: a compressible upload is answered" native_is gzip.status 200
check "bridge: it travels gzipped" native_is gzip.encoding gzip
check "bridge: and inflates to the body the page sent" native_is gzip.body_inflates_unchanged true
check "bridge: at a fraction of its size" native_is gzip.smaller_on_the_wire true
check "bridge: a gzipped answer keeps its Content-Encoding in the head" native_is gzip.answer_encoding gzip
check "bridge: and reaches the page decoded" native_is gzip.answer_decoded true
check "bridge: cancelling answers null" native_is cancel.cancel null
check "bridge: cancelling while the body is read ends the read with an error" native_is cancel.pending_read "error: request cancelled"
check "bridge: the body is then released once" native_is cancel.release null
check "bridge: and cannot be read again" has native.cancel.read_after "error: request"
check "bridge: another request in flight is not affected" native_is cancel.other_request_status 200
check "bridge: an https server inside the scope may be asked" native_is tls.start ok
check "bridge: its certificate is checked against the compiled-in roots, not the machine's trust" \
  has native.tls.send "error: SSL certificate problem"
check "bridge: so no request reached it" [ ! -s "$artifacts/shell-native-tls-server.log" ]
log=$(cat "$artifacts/shell-native-server.log" 2>/dev/null)
check "bridge: the server saw each request once, and no outside URL" \
  [ "$(cut -d' ' -f1,2 <<<"$log" | tr '\n' ';')" = "POST /api/echo?q=1;GET /api/no-content;GET /api/redirect;GET /api/big;PUT /api/echo?gzip;GET /api/gzipped;GET /api/stall;POST /api/echo;" ]
check "bridge: no request reached the server under another host name" [ "$(grep -vc " 127.0.0.1:" <<<"$log")" -eq 0 ]

check "dialog: title and message shown" is dialog.0.texts "Delete the account?|Its transactions go too."
check "dialog: the cancelling button, then the confirming one" is dialog.0.buttons "Cancel|Delete"
check "dialog: the confirming button is the default" is dialog.0.default Delete
check "dialog: modal" is dialog.0.modal true
check "dialog: over the window main" is dialog.0.over_main true
check "dialog: the action runs for the OK label" native_is dialog.delete '{"pressed":"Delete"} actions=1'
check "dialog: not for the cancel label" native_is dialog.cancel '{"pressed":"Cancel"} actions=1'
check "dialog: Escape answers the cancel label" native_is dialog.escape '{"pressed":"Cancel"} actions=1'
check "dialog: without a title only the message shows" is dialog.3.texts "Saved."
check "dialog: a one-button dialog answers its label" native_is dialog.single '{"pressed":"OK"}'

check "bad input: unknown command" native_is bad.unknown_op "error: command ledger.format_disk not found"
check "bad input: arguments not an object" native_is bad.args_not_object "error: http.start: arguments must be an object, not a string"
check "bad input: wrong type" native_is bad.method_type 'error: http.start: "method" must be a string.'
check "bad input: missing field" native_is bad.missing_url 'error: http.start: "url" is missing.'
check "bad input: header injection" native_is bad.header_injection "error: http.start: the value of header X-A has a line break or NUL"
check "bad input: body not base64" native_is bad.body_not_base64 'error: http.start: "body" is not base64.'
check "bad input: identity of the wrong type" native_is bad.rid_type 'error: http.read: "rid" must be a whole number.'
check "bad input: unknown identity" native_is bad.unknown_rid "error: unknown request 987654"
check "bad input: token of the wrong type" native_is bad.token_type 'error: keychain.write: "token" must be a string or null.'
check "bad input: a dialog without buttons" native_is bad.dialog_buttons "error: dialog.message: buttons must be a list of one or two labels"
check "bad input: a message that is not {op, args}" native_is bad.raw_string "error: malformed message: expected {op, args}, got a string"
check "bad input: a body over 128 MiB" has native.bad.huge_body "bytes is refused: a request carries at most 134217728 bytes."
check "bad input: a body over 128 MiB posted as bytes" has native.bad.huge_bytes "bytes is refused: a request carries at most 134217728 bytes."
check "bad input: the shell keeps answering afterwards" native_is alive_after_bad_input '"left-behind"'

fi

echo "shell under Xvfb: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
