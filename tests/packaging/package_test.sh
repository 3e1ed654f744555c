#!/usr/bin/env bash
# Installs the build into a staging folder and validates what a desktop reads
# from it, builds the .deb with CPack, checks its control fields, dependencies
# and file list, installs it into an empty root with dpkg and starts the
# installed programs from there.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
app=com.zepotron.MeterConsole

echo "== install into a staging folder"
DESTDIR="$work/stage" cmake --install "$build" --prefix /usr >/dev/null
stage=$work/stage/usr
for f in bin/meter-console bin/meter-sim share/applications/$app.desktop \
         share/icons/hicolor/scalable/apps/$app.svg share/metainfo/$app.metainfo.xml \
         share/doc/meter-console/copyright lib/udev/rules.d/70-meter-serial-adapters.rules; do
  [ -f "$stage/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$stage/share/applications/$app.desktop"
appstreamcli validate --no-net "$stage/share/metainfo/$app.metainfo.xml"
grep -q '^Icon=com.zepotron.MeterConsole$' "$stage/share/applications/$app.desktop" || fail "desktop entry names another icon"
grep -q '^Exec=meter-console' "$stage/share/applications/$app.desktop" || fail "desktop entry starts another program"
grep -q 'SVG' <<<"$(file -b "$stage/share/icons/hicolor/scalable/apps/$app.svg")" || fail "the icon is no SVG"

echo "== the service"
unit=$stage/lib/systemd/system/meter-log@.service
# The unit as installed, scored by systemd's own judge: at most 3.0 ("OK").
score=$(systemd-analyze security --offline=true "$unit" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
echo "security exposure: $score"
[ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 3.0) }' || fail "the unit scores ${score:-nothing}, more than 3.0"
systemd-analyze verify --man=no "$unit" 2>&1 | grep -v -e 'Unit meter-log@.service is a template' -e 'not executable' -e 'meter-log is not' \
  -e 'Failed to prepare filename' -e 'Command meter-log is not' -e 'dev-i.device' >"$work/verify" || true
[ ! -s "$work/verify" ] || { cat "$work/verify"; fail "systemd-analyze verify complains of the unit"; }
grep -q '^SupplementaryGroups=dialout$' "$unit" || fail "the unit does not join dialout"
grep -q '^DynamicUser=yes$' "$unit" || fail "the unit no longer has a user of its own"
grep -q -- '--topic meter/%H/%i' "$unit" || fail "instances of the unit would share a topic"

echo "== the sysusers file"
sysusers=$stage/lib/sysusers.d/meter-log.conf
# Of the groups the unit joins, each is declared, and nothing else is made.
for group in $(sed -n 's/^SupplementaryGroups=//p' "$unit"); do
  grep -q "^g $group " "$sysusers" || fail "sysusers does not declare the group $group"
done
! grep -q '^[um] ' "$sysusers" || fail "sysusers makes a user: the service's is dynamic"
mkdir -p "$work/sysroot/etc"
systemd-sysusers --root="$work/sysroot" "$sysusers" || fail "systemd-sysusers rejects the file"
grep -q '^dialout:' "$work/sysroot/etc/group" || fail "systemd-sysusers made no dialout group"

echo "== man pages"
for program in meter-console meter-log meter-sim; do
  page=$stage/share/man/man1/$program.1
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$program.1: $warnings"
  grep -q '^\.SH NAME$' "$page" || fail "$program.1 has no NAME section"
  # Rendered whole first: grep -q ending the pipe early would fail it under pipefail.
  rendered=$(LC_ALL=C.UTF-8 man -l -Tutf8 "$page" 2>/dev/null | col -bx)
  grep -q "^ *$program " <<<"$rendered" || fail "$program.1 does not render its name line"
done
# Every option a program's --help lists is in its page.
for program in meter-console meter-log meter-sim; do
  help=$("$stage/bin/$program" --help --lang en 2>/dev/null || "$stage/bin/$program" --help)
  for option in $(grep -o '^ *\(-[a-z], \)\?--[a-z-]*' <<<"$help" | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$(sed 's/-/\\\\-/g' <<<"$option")" "$stage/share/man/man1/$program.1" || fail "$program.1 lacks $option"
  done
done

echo "== cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail cpack; }
deb=$(ls "$work"/pkg/meter-console_"$version"_*.deb)

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = meter-console ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
grep -q '<.*@.*>' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
grep -q 'Modbus RTU' <<<"$(field Description)" || fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -gt 2 ] && ! grep -q ';' <<<"$(field Description)" \
  || fail "Description is not wrapped text: $(field Description)"
depends=$(field Depends)
echo "Depends: $depends"
# From shlibdeps: what the programs link, with versions.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
  [[ ", $depends" == *", $lib (>= "* ]] || fail "Depends lacks a versioned $lib"
done
# Every dependency is a package this machine knows.
for dep in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g' | sort -u); do
  dpkg-query -W "$dep" >/dev/null 2>&1 || fail "Depends names unknown package $dep"
done

echo "== file list"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|/$||' | grep -v '^\.$' | sort >"$work/files"
cat >"$work/expected" <<LIST
./usr
./usr/bin
./usr/bin/meter-console
./usr/bin/meter-log
./usr/bin/meter-sim
./usr/lib
./usr/lib/systemd
./usr/lib/systemd/system
./usr/lib/systemd/system/meter-log@.service
./usr/lib/sysusers.d
./usr/lib/sysusers.d/meter-log.conf
./usr/lib/udev
./usr/lib/udev/rules.d
./usr/lib/udev/rules.d/70-meter-serial-adapters.rules
./usr/share
./usr/share/applications
./usr/share/applications/$app.desktop
./usr/share/doc
./usr/share/doc/meter-console
./usr/share/doc/meter-console/README.md
./usr/share/doc/meter-console/copyright
./usr/share/icons
./usr/share/icons/hicolor
./usr/share/icons/hicolor/scalable
./usr/share/icons/hicolor/scalable/apps
./usr/share/icons/hicolor/scalable/apps/$app.svg
./usr/share/man
./usr/share/man/man1
./usr/share/man/man1/meter-console.1
./usr/share/man/man1/meter-log.1
./usr/share/man/man1/meter-sim.1
./usr/share/metainfo
./usr/share/metainfo/$app.metainfo.xml
LIST
# Programs and data of later parts may join; nothing may leave, nothing may
# land outside /usr, no test or benchmark program may come along.
missing=$(comm -23 "$work/expected" "$work/files")
[ -z "$missing" ] || fail "missing from the package: $missing"
grep -v '^\./usr\(/\|$\)' "$work/files" && fail "files outside /usr"
grep -E 'test|bench|fuzz|soak|\.a$|/include' "$work/files" && fail "files that do not belong in the package"
dpkg-deb -c "$deb" | awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 !~ /^-rwxr-xr-x/ {exit 1}' \
  || fail "a program is not executable"

echo "== dpkg -i into an empty root"
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The root has no libraries: the dependencies are the host's, checked above.
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 \
  || { cat "$work/dpkg.log"; fail "dpkg -i"; }
grep -q 'install ok installed' <<<"$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}\n' meter-console)" \
  || fail "dpkg does not list meter-console as installed"
for f in $(sed 's|^\.||' "$work/expected"); do
  [ -e "$root$f" ] || fail "dpkg did not install $f"
done

echo "== the installed programs run"
grep -q -- '--simulate' <<<"$("$root/usr/bin/meter-console" --help)" || fail "meter-console --help"
grep -q "$version" <<<"$("$root/usr/bin/meter-console" --version)" || fail "meter-console --version"
"$root/usr/bin/meter-sim" --help >/dev/null || fail "meter-sim --help"
# The whole window: connects to its simulated meters, reads, saves a picture.
export XDG_CONFIG_HOME=$work/config
timeout 120 "$root/usr/bin/meter-console" --simulate --screenshot "$work/shot.png" --screenshot-delay 1500 \
  || fail "meter-console did not run"
grep -q 'PNG image data' <<<"$(file -b "$work/shot.png")" || fail "no screenshot from the installed console"

echo "== the window's class is the desktop entry's StartupWMClass"
wmclass=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$app.desktop")
[ -n "$wmclass" ] || fail "the desktop entry has no StartupWMClass"
cat >"$work/wmclass.sh" <<'XS'
#!/usr/bin/env bash
# Starts the console, finds its main window and prints its WM_CLASS.
"$1" --simulate >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/Zepotron/ {print $1; exit}')
  [ -n "$id" ] && break
  sleep 0.1
done
[ -n "$id" ] && xprop -id "$id" WM_CLASS
kill "$pid"; wait "$pid" 2>/dev/null
exit 0
XS
chmod +x "$work/wmclass.sh"
seen=$(QT_QPA_PLATFORM=xcb timeout 120 xvfb-run -a "$work/wmclass.sh" "$root/usr/bin/meter-console")
echo "$seen"
[[ "$seen" == *"\"$wmclass\""* ]] || fail "the window's WM_CLASS is not $wmclass: $seen"
echo "package ok: $(basename "$deb")"
