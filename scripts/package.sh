#!/usr/bin/env bash
# Makes the packages into build-packages/: the Debian package of the Linux program and a zip of
# each Windows program (simpson.exe, README.md and LICENSE), then checks them: the program unpacked
# from the Debian package runs a session and its manual page renders, its copyright file is the
# licence; each zip holds exactly those three files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
scripts/windows.sh build

out=$PWD/build-packages
mkdir -p "$out"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIMPSON_TESTS=OFF >/dev/null
cmake --build build-release --target simpson >/dev/null
for dir in build-release build-win64 build-win32; do
  (cd "$dir" && cpack -B "$out" >/dev/null)
done
rm -rf "$out/_CPack_Packages"
ls -l "$out"

deb=$(ls "$out"/simpson_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
(cd "$unpacked" && find . -type f | sort)
cmp "$unpacked/usr/share/doc/simpson/copyright" LICENSE || { echo "the package's copyright is not the licence"; exit 1; }
answer=$(printf '2 0 1\ne\n' | "$unpacked/usr/bin/simpson" | tr -d '\r' | grep -o 'Integral=.*')
[[ $answer == "Integral=3.141593" ]] || { echo "the packaged program answered: $answer"; exit 1; }
warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$unpacked/usr/share/man/man1/simpson.1" 2>&1 >/dev/null)
[[ -z $warnings ]] || { echo "man warns: $warnings"; exit 1; }
echo "the packaged program runs; its manual page renders without warnings"

for zip in "$out"/simpson-*-win64.zip "$out"/simpson-*-win32.zip; do
  echo "== $zip"
  files=$(cmake -E tar tf "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
  echo "$files"
  [[ $files == "LICENSE README.md simpson.exe " ]] || { echo "unexpected contents"; exit 1; }
done
