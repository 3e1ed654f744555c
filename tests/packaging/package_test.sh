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
         share/doc/meter-console/copyright; do
  [ -f "$stage/$f" ] || fail "not installed: $f"
done
desktop-file-validate "$stage/share/applications/$app.desktop"
appstreamcli validate --no-net "$stage/share/metainfo/$app.metainfo.xml"
grep -q '^Icon=com.zepotron.MeterConsole$' "$stage/share/applications/$app.desktop" || fail "desktop entry names another icon"
grep -q '^Exec=meter-console' "$stage/share/applications/$app.desktop" || fail "desktop entry starts another program"
file -b "$stage/share/icons/hicolor/scalable/apps/$app.svg" | grep -q 'SVG' || fail "the icon is no SVG"

echo "== cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail cpack; }
deb=$(ls "$work"/pkg/meter-console_"$version"_*.deb)

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = meter-console ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = electronics ] || fail "Section: $(field Section)"
field Maintainer | grep -q '<.*@.*>' || fail "Maintainer: $(field Maintainer)"
field Description | grep -q 'Modbus RTU' || fail "Description: $(field Description)"
[ "$(field Description | wc -l)" -gt 2 ] && ! field Description | grep -q ';' \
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
./usr/share
./usr/share/applications
./usr/share/applications/$app.desktop
./usr/share/doc
./usr/share/doc/meter-console
./usr/share/doc/meter-console/copyright
./usr/share/icons
./usr/share/icons/hicolor
./usr/share/icons/hicolor/scalable
./usr/share/icons/hicolor/scalable/apps
./usr/share/icons/hicolor/scalable/apps/$app.svg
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
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}\n' meter-console | grep -q 'install ok installed' \
  || fail "dpkg does not list meter-console as installed"
for f in $(sed 's|^\.||' "$work/expected"); do
  [ -e "$root$f" ] || fail "dpkg did not install $f"
done

echo "== the installed programs run"
"$root/usr/bin/meter-console" --help | grep -q -- '--simulate' || fail "meter-console --help"
"$root/usr/bin/meter-console" --version | grep -q "$version" || fail "meter-console --version"
"$root/usr/bin/meter-sim" --help >/dev/null || fail "meter-sim --help"
# The whole window: connects to its simulated meters, reads, saves a picture.
export XDG_CONFIG_HOME=$work/config
timeout 120 "$root/usr/bin/meter-console" --simulate --screenshot "$work/shot.png" --screenshot-delay 1500 \
  || fail "meter-console did not run"
file -b "$work/shot.png" | grep -q 'PNG image data' || fail "no screenshot from the installed console"
echo "package ok: $(basename "$deb")"
