#!/bin/sh
# cmake --install into a staging root puts every piece in its place, records the
# installation folder for the configured prefix, and uninstall leaves the roots of every
# install from the build folder empty.
# The build folder's install records are kept as they were.
set -eu
build=$1
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
stage=$(mktemp -d)
second=$(mktemp -d)
saved=$(mktemp -d)
for record in install_manifest.txt install_files.txt install_folders.txt; do
    [ ! -e "$build/$record" ] || mv "$build/$record" "$saved/"
done
restore() {
    for record in install_manifest.txt install_files.txt install_folders.txt; do
        rm -f "$build/$record"
        [ ! -e "$saved/$record" ] || cp "$saved/$record" "$build/"
    done
    rm -rf "$stage" "$second" "$saved"
}
trap restore EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$stage$prefix
# Another program's desktop entry: its folder is there before the install and stays after.
mkdir -p "$root/share/applications"
echo mine >"$root/share/applications/other.desktop"
DESTDIR=$stage cmake --install "$build" >/dev/null
for program in "Quellmoor 3D Screensaver.exe" "Quellmoor 3D Screensaver.scr" Configurator; do
    [ -x "$root/lib/quellmoor/$program" ] || fail "no $program"
done
for launcher in bin/quellmoor-screensaver bin/quellmoor-wallpaper bin/quellmoor-settings \
    bin/quellmoor-configurator libexec/xscreensaver/quellmoor; do
    [ -x "$root/$launcher" ] || fail "no launcher $launcher"
done
for file in share/xscreensaver/config/quellmoor.xml share/applications/quellmoor-settings.desktop \
    share/applications/quellmoor-wallpaper.desktop; do
    [ -f "$root/$file" ] || fail "no $file"
done
grep -qxF "\"AppPath\"=\"$prefix/lib/quellmoor\"" "$root/lib/quellmoor/machine.reg" ||
    fail "machine.reg does not record $prefix/lib/quellmoor: $(cat "$root/lib/quellmoor/machine.reg")"

# A second install elsewhere: uninstall takes both back, not only the last.
DESTDIR=$second cmake --install "$build" >/dev/null
cmake -DQUELLMOOR_BINARY_DIR="$build" -P "$(dirname "$0")/../../cmake/QuellmoorUninstall.cmake" >/dev/null
[ "$(cat "$root/share/applications/other.desktop")" = mine ] || fail "uninstall took another program's file"
rm "$root/share/applications/other.desktop"
rmdir -p "$root/share/applications" 2>/dev/null || true
left=$(find "$stage" -mindepth 1 2>/dev/null || true)
[ -z "$left" ] || fail "uninstall left: $left"
left=$(find "$second" -mindepth 1)
[ -z "$left" ] || fail "uninstall left of the second install: $left"
echo "install and uninstall: ok"
