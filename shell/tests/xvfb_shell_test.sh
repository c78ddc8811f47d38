#!/usr/bin/env bash
# Starts the test build of the shell under Xvfb with a private session bus, once per route, and
# checks what the window and the page show. Screenshots go to the artifacts directory.
#   xvfb_shell_test.sh <tallywise-probe> <artifacts dir> <fixture|real>
set -uo pipefail
probe=$1
artifacts=$2
front_end=${3:-real}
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
# WebKit writes the page's console, its own policy reports included, to standard error.
console_count() { grep -c -- "$1" <<<"$err"; }
console_is() {  # console_is <pattern> <count>
  local n; n=$(console_count "$1")
  [ "$n" -eq "$2" ] || { echo "       $n console lines match '$1', expected $2:"; grep -- "CONSOLE" <<<"$err" | sed 's/^/         /'; return 1; }
}

run_probe() {  # run_probe <name> <probe arguments...>
  local name=$1; shift
  echo "# $name: $*"
  out=$(dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" \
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
}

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

echo "shell under Xvfb: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
