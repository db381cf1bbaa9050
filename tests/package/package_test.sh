#!/usr/bin/env bash
# The Debian package end to end: cpack makes it from the build, lintian finds
# no error in it, apt-get installs it into a fresh minimal Debian root made by
# debootstrap from the mirror this machine's apt sources name, the programs
# run there, and apt-get purges it without a trace.
# Arguments: the build folder. Exit 77 (skipped) without root or the tools.
# QUILLMOOR_KEEP_WORK=1 keeps the work folder (the package and the root).
set -u
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[ "$(id -u)" = 0 ] || skip "debootstrap and chroot need root"
for tool in cpack lintian debootstrap dpkg-shlibdeps python3; do
    command -v "$tool" >/dev/null || skip "$tool not found"
done

work=$(mktemp -d /tmp/quillmoor-package.XXXXXX)
cleanup() {
    if [ "${QUILLMOOR_KEEP_WORK:-}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

started=$SECONDS
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
packages=("$work"/out/quillmoor_*_amd64.deb)
[ -f "${packages[0]}" ] || fail "cpack made no quillmoor_*_amd64.deb"
package=${packages[0]}
version=$(dpkg-deb -f "$package" Version)
echo "package: $(basename "$package"), $(stat -c %s "$package") bytes; depends: $(dpkg-deb -f "$package" Depends)"
contents=$(dpkg-deb -c "$package")
for file in usr/bin/quillmoor usr/bin/quillmoor-render usr/bin/quillmoor-songc \
            usr/share/man/man1/quillmoor.1.gz usr/share/man/man1/quillmoor-render.1.gz \
            usr/share/man/man1/quillmoor-songc.1.gz usr/share/applications/quillmoor.desktop \
            usr/share/doc/quillmoor/copyright usr/share/doc/quillmoor/changelog.gz; do
    grep -q " \./$file\$" <<<"$contents" || fail "the package lacks /$file"
done
# The instrument plugin's bundle, when this build made one.
if [ -d "$build_dir/quillmoor.lv2" ]; then
    grep -q " \./usr/lib/lv2/quillmoor.lv2/manifest.ttl\$" <<<"$contents" || fail "the package lacks the plugin bundle"
fi
[ -n "$(dpkg-deb -f "$package" Depends)" ] || fail "no dependencies were computed"
# The copyright file carries LICENSE word for word in its licence paragraph.
licence=$(dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/quillmoor/copyright |
          awk '/^License: Expat$/ { n = 0; next } { line[n++] = $0 } END { for (i = 0; i < n; i++) print line[i] }' |
          sed -e 's/^ \.$//' -e 's/^ //')
[ "$licence" = "$(sed -n '/^Permission/,$p' "$here/../../LICENSE")" ] ||
    fail "the package's copyright file does not carry the licence in LICENSE"

# Errors fail the test; warnings and notes are shown.
lintian --fail-on error --display-info "$package" 2>&1 | grep -v 'running with root privileges' | tee "$work/lintian.log"
[ "${PIPESTATUS[0]}" = 0 ] || fail "lintian reports errors"
echo "lintian: $(grep -c '^E:' "$work/lintian.log") errors, $(grep -c '^W:' "$work/lintian.log") warnings, $(grep -c '^I:' "$work/lintian.log") notes"

. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}
mirror=$(python3 "$here/apt_mirror.py" "$suite") || fail "no mirror for $suite"
root=$work/root
debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; fail "debootstrap $suite from $mirror"; }
echo "fresh root: $suite from $mirror ($((SECONDS - started)) s so far)"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
                   DEBIAN_FRONTEND=noninteractive "$@" </dev/null; }
cp "$package" "$root/tmp/"
in_root apt-get update -qq >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get update in the root"; }
in_root sh -c "cd /tmp && apt-get install -y -qq --no-install-recommends ./$(basename "$package")" \
    >>"$work/apt.log" 2>&1 || { tail -30 "$work/apt.log"; fail "apt-get install ./$(basename "$package")"; }
installed_files=$(in_root dpkg-query -L quillmoor) || fail "quillmoor is not installed"

said=$(in_root quillmoor --version) || fail "quillmoor --version failed"
[ "$said" = "quillmoor $version" ] || fail "quillmoor --version said '$said', not 'quillmoor $version'"
in_root sh -c 'cd /tmp && quillmoor-render --seconds 2' || fail "quillmoor-render --seconds 2 failed"
wav_bytes=$(stat -c %s "$root/tmp/quillmoor.wav" 2>/dev/null || echo 0)
# 2 seconds are 173 blocks of 2,048 bytes, after a 44-byte header.
[ "$wav_bytes" = 354348 ] || fail "quillmoor-render wrote $wav_bytes bytes, not 354348"
in_root man -w quillmoor-render >/dev/null 2>&1 || in_root test -f /usr/share/man/man1/quillmoor-render.1.gz ||
    fail "no manual page for quillmoor-render"
echo "installed: $said; quillmoor-render --seconds 2 wrote $wav_bytes bytes"

in_root apt-get purge -y -qq quillmoor >>"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; fail "apt-get purge quillmoor"; }
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' quillmoor 2>/dev/null || true)
case "$status" in ""|"un "*|"pn "*) ;; *) fail "after the purge dpkg still has quillmoor as '$status'" ;; esac
left=0
while read -r file; do
    [ -n "$file" ] && [ -f "$root$file" ] && { echo "left behind: $file"; left=1; }
done <<<"$installed_files"
[ "$left" = 0 ] || fail "the purge left files behind"
echo "purged cleanly; $((SECONDS - started)) s in all"
