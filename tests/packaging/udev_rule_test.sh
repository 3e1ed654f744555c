#!/usr/bin/env bash
# The serial adapters' udev rules, read by udevadm itself (this udevadm has no
# `verify`): `udevadm test` runs every rules file, ours among them, on a tty
# the machine has and names each line it cannot read. It also applies what
# the rules say to the device (owner, mode, links in /dev, its database in
# /run/udev), so it runs in a mount namespace of its own, over private /dev and
# /run. The FTDI line needs an FTDI adapter to act on; the group line is shown
# acting on this machine's tty through a copy that matches it.
#   udev_rule_test.sh RULES_FILE
set -euo pipefail
rules=$1
name=$(basename "$rules")
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

command -v udevadm >/dev/null || skip "no udevadm"
[ "$(id -u)" = 0 ] || skip "a mount namespace of its own needs root"
unshare -m true 2>/dev/null || skip "unshare -m is refused here"
tty=$(ls /sys/class/tty | grep -E '^ttyS[0-9]+$' | head -n 1 || true)
[ -n "$tty" ] || tty=$(ls /sys/class/tty | head -n 1)
[ -n "$tty" ] || skip "no tty in /sys/class/tty"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# udevadm test with the rules file at /run/udev/rules.d/$name; its output.
run() {
  cp "$1" "$work/$name"
  unshare -m --propagation private sh -c '
    mount -t tmpfs tmpfs /run && mount -t tmpfs tmpfs /dev &&
    mknod -m 666 /dev/null c 1 3 && mkdir -p /run/udev/rules.d &&
    cp "$1" /run/udev/rules.d/ && udevadm test --action=add "/sys/class/tty/$2" 2>&1' sh "$work/$name" "$tty"
}

echo "== $name as shipped, on $tty"
run "$rules" >"$work/out" || { cat "$work/out"; fail "udevadm test did not run"; }
grep -q "^Reading rules file: /run/udev/rules.d/$name\$" "$work/out" || { cat "$work/out"; fail "udevadm did not read $name"; }
if grep "^/run/udev/rules.d/$name:" "$work/out"; then fail "udevadm cannot read these lines of $name"; fi

echo "== a broken line is named (the check above can fail here)"
{ cat "$rules"; echo 'SUBSYSTEM=="tty", LATENCY_TIMER="1"'; } >"$work/broken"
run "$work/broken" >"$work/out" || true
grep -q "^/run/udev/rules.d/$name:[0-9]* " "$work/out" || { cat "$work/out"; fail "udevadm let a broken line pass"; }

echo "== the group line, matched to $tty, gives it to dialout 0660"
line=$(grep -n 'GROUP="dialout"' "$rules" | cut -d: -f1)
[ -n "$line" ] || fail "$name gives no adapter to dialout"
sed "${line}s/KERNEL==\"[^\"]*\"/KERNEL==\"$tty\"/" "$rules" >"$work/matched"
run "$work/matched" >"$work/out" || { cat "$work/out"; fail "udevadm test did not run"; }
dialout=$(getent group dialout | cut -d: -f3)
grep -q "^$tty: /run/udev/rules.d/$name:$line GROUP $dialout\$" "$work/out" || { cat "$work/out"; fail "the group line does not set group dialout"; }
grep -q "^$tty: /run/udev/rules.d/$name:$line MODE 0660\$" "$work/out" || { cat "$work/out"; fail "the group line does not set mode 0660"; }

echo "== the FTDI line"
grep -q '^ACTION=="add", SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTR{latency_timer}="1"$' "$rules" \
  || fail "$name does not set the FTDI latency timer to 1"
echo "udev rules: 4 passed, 0 failed"
