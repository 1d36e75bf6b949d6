#!/usr/bin/env bash
# Checks the install tree and the Debian package of a built tree (default
# build/): `cmake --install` lays out the program, its desktop entry, MIME
# types and icons; `cpack -G DEB` makes a package that installs with apt-get
# and starts. Installing needs root or password-less sudo; the package is
# removed again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vedu-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/root/usr" >/dev/null
for f in bin/vedu share/applications/vedu.desktop share/mime/packages/vedu.xml \
         share/icons/hicolor/scalable/apps/vedu.svg share/icons/hicolor/256x256/apps/vedu.png \
         share/doc/vedu/copyright; do
  [ -e "$work/root/usr/$f" ] || { echo "package-test: $f missing from the install tree" >&2; exit 1; }
done
desktop-file-validate "$work/root/usr/share/applications/vedu.desktop"
grep -q '^License: Expat$' "$work/root/usr/share/doc/vedu/copyright" ||
  { echo "package-test: the copyright file names no licence" >&2; exit 1; }
"$work/root/usr/bin/vedu" --version

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null)
deb=("$work"/deb/vedu_*.deb)
[ -f "${deb[0]}" ] || { echo "package-test: no package built" >&2; exit 1; }
dpkg-deb -f "${deb[0]}" Package Version Depends
# The listing is read whole before it is searched: grep -q stops at the
# first match, and under pipefail the listing cut short by it would count
# as a failure.
contents="$(dpkg-deb -c "${deb[0]}")"
grep -q ' \./usr/share/doc/vedu/copyright$' <<<"$contents" ||
  { echo "package-test: the package has no copyright file" >&2; exit 1; }
if [ "$(id -u)" -eq 0 ]; then sudo=(); elif sudo -n true 2>/dev/null; then sudo=(sudo); else
  echo "package-test: not root and no password-less sudo: package built but not installed"; exit 0
fi
cp "${deb[0]}" "$work/vedu.deb"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get install -y -qq "$work/vedu.deb" >/dev/null
installed_version="$(/usr/bin/vedu --version)"
"${sudo[@]}" apt-get remove -y -qq vedu >/dev/null
echo "package-test: installed and started: $installed_version"
