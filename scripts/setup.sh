#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tallywise need.
# Idempotent: packages already present are skipped, so a warm run costs a second.
set -euo pipefail

packages=(
  # toolchains and build
  build-essential cmake ninja-build ccache pkg-config git
  emscripten
  # shared front-end and server libraries
  nlohmann-json3-dev libfmt-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libssl-dev libbrotli-dev brotli
  # desktop shell
  libgtk-4-dev libwebkitgtk-6.0-dev libsecret-1-dev libcurl4-openssl-dev zlib1g-dev
  fonts-material-design-icons-iconfont ca-certificates
  # registering the shell as the handler of tallywise:// links (gio mime)
  libglib2.0-bin
  # the interface in Chinese: the page's font stack names Noto Sans CJK SC
  fonts-noto-cjk
  # server
  libsqlite3-dev libpq-dev libargon2-dev libicu-dev postgresql zlib1g-dev
  # tests: headless display, session bus, keyring, GNOME's desktop settings, browser, fuzzing, time zones
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools python3 openssl tzdata
  gsettings-desktop-schemas
  chromium chromium-driver clang libclang-rt-14-dev curl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# Node.js may come from another source than Debian (its npm is then bundled); install Debian's
# only where no npm is present at all, so that the two never conflict.
command -v npm >/dev/null 2>&1 || missing+=(nodejs npm)

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Browser tests drive Debian's Chromium through playwright-core (no browser download).
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$here/tests/e2e/package.json" ] && [ ! -d "$here/tests/e2e/node_modules/playwright-core" ]; then
  (cd "$here/tests/e2e" && npm install --no-audit --no-fund --silent)
fi
