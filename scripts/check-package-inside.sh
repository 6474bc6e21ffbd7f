#!/usr/bin/env bash
# Runs inside the fresh Debian root of scripts/check-package.sh: everything an
# installation goes through, each step printed as "ok ..." when it holds.
set -euo pipefail
deb="$1"
HOME_DIR=/var/lib/lockdesk
ok() { echo "ok $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }
as() { # as USER COMMAND...: a login-like environment of that operator
  local user="$1"; shift
  runuser -u "$user" -- env -i HOME="/home/$user" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen "$@"
}
# Starts the program for a few seconds: still running when stopped is a pass.
start_program() {
  local user="$1" rc=0
  as "$user" timeout 6 lockdesk >"/tmp/lockdesk-$user.log" 2>&1 || rc=$?
  [ "$rc" = 124 ] || { cat "/tmp/lockdesk-$user.log"; fail "lockdesk as $user ended early (exit $rc)"; }
}

apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/tmp/apt-install.log 2>&1 ||
  { tail -n 30 /tmp/apt-install.log; fail "apt install $deb"; }
ok "apt install $(basename "$deb")"
for p in lockdesk lockdeskctl dorvask keycard handset; do
  command -v "$p" >/dev/null || fail "$p is not on the path"
done
ok "programs on the path"

getent group lockdesk >/dev/null || fail "no group lockdesk"
[ "$(getent passwd lockdesk | cut -d: -f7)" = /usr/sbin/nologin ] || fail "no system user lockdesk"
[ "$(stat -c '%U:%G %a' "$HOME_DIR")" = "lockdesk:lockdesk 2770" ] ||
  fail "$HOME_DIR is $(stat -c '%U:%G %a' "$HOME_DIR")"
ok "group, user and $HOME_DIR (lockdesk:lockdesk 2770)"
for f in /usr/share/applications/lockdesk.desktop /usr/share/icons/hicolor/{16x16,48x48,256x256}/apps/lockdesk.png; do
  [ -f "$f" ] || fail "$f missing"
done
[ -f /lib/udev/rules.d/70-lockdesk-handsets.rules ] || fail "udev rule missing"
ok "menu entry, icon and udev rule in place"

useradd -m -G lockdesk desk1
useradd -m -G lockdesk desk2
useradd -m outsider

as desk1 lockdeskctl demo >/tmp/demo.log 2>&1 || { cat /tmp/demo.log; fail "lockdeskctl demo as desk1"; }
ok "demo hotel created by desk1"
start_program desk1
ok "lockdesk started offscreen by desk1"
for f in Language/ENU.ini Language/CHS.ini pic/welcome.bmp demo-devices.ini db/lock.db; do
  [ -e "$HOME_DIR/$f" ] || fail "$HOME_DIR/$f is missing after the first start"
done
for f in libkeywright.so dorvask; do
  [ ! -e "$HOME_DIR/$f" ] && [ ! -L "$HOME_DIR/$f" ] || fail "$HOME_DIR/$f: code in the folder the operators write"
done
ok "program folder filled on first start (and no code in it)"

# Everything below the folder belongs to the group, folders 2770, files 0660
# (links aside); nobody outside the group has any access.
bad=$(find "$HOME_DIR" -mindepth 1 \( -type d ! -perm 2770 \) -o \( -type f ! -perm 0660 \) -o \( ! -type l ! -group lockdesk \))
[ -z "$bad" ] || { ls -lR "$HOME_DIR"; fail "wrong owner or mode: $bad"; }
ok "owners and modes of the program folder"
if as outsider ls "$HOME_DIR" >/dev/null 2>&1; then fail "a user outside the group looks into $HOME_DIR"; fi
ok "a user outside the group cannot look into the program folder"

# Code only from root-owned paths: the encoder library the program maps and
# the dorvask it starts are the package's, and no operator can write them or
# any folder above them, even with code of their own planted in the shared
# folder under the same names.
root_owned() { # every path component from / down to $1: root's, writable by nobody else
  local p="$1"
  while :; do
    [ "$(stat -L -c '%u' "$p")" = 0 ] || fail "$p is not root's ($(stat -L -c '%U' "$p"))"
    [ $(( 0$(stat -L -c '%a' "$p") & 022 )) = 0 ] || fail "$p is writable by group or others ($(stat -L -c '%a' "$p"))"
    [ "$p" = / ] && break
    p="$(dirname "$p")"
  done
}
pids_of() { # pids whose executable is $1
  local d
  for d in /proc/[0-9]*; do
    [ "$(readlink "$d/exe" 2>/dev/null)" = "$1" ] && echo "${d#/proc/}"
  done
  return 0
}
set_key() { # set_key FILE SECTION KEY VALUE: an INI key set in place (owner and mode kept)
  # A settings file nobody wrote yet is made as an operator would make it.
  [ -e "$1" ] || as desk1 install -m 0660 /dev/null "$1"
  awk -v sec="[$2]" -v key="$3" -v val="$4" '
    { line = $0; sub(/\r$/, "", line) }
    line == sec { print; print key "=" val "\r"; inside = 1; found = 1; next }
    inside && index(line, key "=") == 1 { next }
    line ~ /^\[/ { inside = 0 }
    { print }
    END { if (!found) { print sec "\r"; print key "=" val "\r" } }' "$1" >/tmp/ini.$$ && cat /tmp/ini.$$ >"$1" && rm -f /tmp/ini.$$
}
lib=$(dpkg -L lockdesk | grep '/libkeywright\.so$' | head -n 1)
[ -n "$lib" ] || fail "the package ships no libkeywright.so"
root_owned "$lib"
root_owned /usr/bin/dorvask
as desk1 sh -c "printf 'planted' >$HOME_DIR/libkeywright.so && printf '#!/bin/sh\ntouch /tmp/planted-code-ran\n' >$HOME_DIR/dorvask && chmod 0770 $HOME_DIR/dorvask"
set_key "$HOME_DIR/Tamberlyn.ini" SystemInfo NetworkLock 1
set_key "$HOME_DIR/Tamberlyn.ini" SystemInfo LocalServer 1
as desk1 timeout 20 lockdesk >/tmp/lockdesk-code.log 2>&1 &
starter=$!
program= server=
for _ in $(seq 1 100); do
  program=$(pids_of /usr/bin/lockdesk | head -n 1)
  server=$(pids_of /usr/bin/dorvask | head -n 1)
  [ -n "$program" ] && [ -n "$server" ] && grep -q libkeywright "/proc/$program/maps" 2>/dev/null && break
  sleep 0.2
done
[ -n "$program" ] || { cat /tmp/lockdesk-code.log; fail "lockdesk did not start"; }
[ -n "$server" ] || { cat /tmp/lockdesk-code.log; fail "lockdesk started no /usr/bin/dorvask"; }
mapped=$(awk '/libkeywright/ {print $6}' "/proc/$program/maps" | sort -u)
[ "$mapped" = "$lib" ] || fail "lockdesk mapped the encoder library from '${mapped:-nowhere}', not $lib"
[ ! -e /tmp/planted-code-ran ] || fail "the dorvask planted in $HOME_DIR ran"
kill "$program" "$server" 2>/dev/null || true
wait "$starter" 2>/dev/null || true
for p in $(pids_of /usr/bin/dorvask); do kill "$p" 2>/dev/null || true; done
[ ! -e /tmp/planted-code-ran ] || fail "the dorvask planted in $HOME_DIR ran"
rm -f "$HOME_DIR/libkeywright.so" "$HOME_DIR/dorvask"
set_key "$HOME_DIR/Tamberlyn.ini" SystemInfo NetworkLock 0
set_key "$HOME_DIR/Tamberlyn.ini" SystemInfo LocalServer 0
ok "lockdesk loads $lib and starts /usr/bin/dorvask (root's, from / down), not the code an operator put in $HOME_DIR"

# The second operator works on the same database: a guest card is written and
# recorded by desk2 and seen by desk1.
as desk2 keycard new guest1 >/dev/null
as desk2 keycard place guest1 >/dev/null
as desk2 env LOCKDESK_PASSWORD=8 lockdeskctl checkin 1101 --name Probe --days 1 --yes >/tmp/checkin.log 2>&1 ||
  { cat /tmp/checkin.log; fail "check-in by desk2"; }
start_program desk2
as desk1 env LOCKDESK_PASSWORD=8 lockdeskctl cards >/tmp/cards.log 2>&1 || { cat /tmp/cards.log; fail "cards as desk1"; }
grep -q 1101 /tmp/cards.log || { cat /tmp/cards.log; fail "desk1 does not see desk2's card"; }
as desk1 env LOCKDESK_PASSWORD=8 lockdeskctl checkout --yes >/tmp/checkout.log 2>&1 ||
  { cat /tmp/checkout.log; fail "desk1 checks out the card desk2 wrote"; }
ok "desk2 checks a guest in on the same database, desk1 sees the card and checks it out"

# The device server as its own user on the shared folder (what the service does).
rc=0
runuser -u lockdesk -- env -i HOME="$HOME_DIR" PATH=/usr/bin:/bin timeout 3 dorvask --port 52008 \
  >/tmp/dorvask.log 2>&1 || rc=$?
[ "$rc" = 124 ] || { cat /tmp/dorvask.log; fail "dorvask as lockdesk ended early (exit $rc)"; }
grep -q listening /tmp/dorvask.log || { cat /tmp/dorvask.log; fail "dorvask did not listen"; }
ok "dorvask serves as the user lockdesk"
bad=$(find "$HOME_DIR" -mindepth 1 \( -type f ! -perm 0660 \) -o \( ! -type l ! -group lockdesk \))
[ -z "$bad" ] || fail "wrong mode after the device server: $bad"
as desk1 env LOCKDESK_PASSWORD=8 lockdeskctl cards >/dev/null 2>&1 || fail "desk1 after the device server"
[ "$(stat -c %a "$HOME_DIR/Tamberlyn.ini")" = 660 ] || fail "Tamberlyn.ini is $(stat -c %a "$HOME_DIR/Tamberlyn.ini")"
ok "the folder stays shared after the device server wrote to it (Tamberlyn.ini 0660)"

# The service unit as systemd reads it (systemd is not part of the minimal
# root; it is added only for this check).
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends systemd >/tmp/apt-systemd.log 2>&1 ||
  { tail -n 20 /tmp/apt-systemd.log; fail "apt install systemd"; }
systemd-analyze verify --man=no lockdesk-dorvask.service || fail "systemd-analyze verify lockdesk-dorvask.service"
ok "systemd-analyze verify lockdesk-dorvask.service"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq lockdesk >/tmp/apt-remove.log 2>&1 ||
  { cat /tmp/apt-remove.log; fail "apt remove"; }
! command -v lockdesk >/dev/null || fail "lockdesk still on the path after removal"
[ -f "$HOME_DIR/db/lock.db" ] || fail "the hotel's database went with the package"
ok "apt remove lockdesk (the hotel's data stays in $HOME_DIR)"
