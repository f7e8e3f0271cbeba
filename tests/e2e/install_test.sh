#!/bin/sh
# Installs the build into a temporary prefix and checks what a user gets: the program in bin/,
# which runs a session, and the manual page in share/man/man1/, which man renders without a
# warning.
# Usage: install_test.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null

program="$prefix/bin/simpson"
test -x "$program" || { echo "no $program"; exit 1; }
printf '2 0 1\n5 -10 10\ne\n' | "$program" >"$prefix/got"
printf '%s\r\n%s\201\343(2\203\316)   e...End\r\n%s\r\n%s\r\n%s' 'Select f(x)' \
    ' 1...x*exp(-x)   2...4/(x*x+1)   3...x*x-2   4...x*sin(x)  5...10*exp(-x*x/2)/' \
    'Input k=x1=x2=  Integral=3.141593' 'Input k=x1=x2=  Integral=10.000001' 'Input k=' \
    >"$prefix/want"
cmp "$prefix/got" "$prefix/want" || { echo "the installed program wrote other bytes"; exit 1; }

page="$prefix/share/man/man1/simpson.1"
test -f "$page" || { echo "no $page"; exit 1; }
LC_ALL=C MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" >"$prefix/page" 2>"$prefix/warnings" ||
    { echo "man -l failed on $page"; cat "$prefix/warnings"; exit 1; }
if [ -s "$prefix/warnings" ]; then
    echo "man warns about $page:"
    cat "$prefix/warnings"
    exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" "$prefix/page" || { echo "the page has no $section"; exit 1; }
done
echo "installed into $prefix: bin/simpson ran a session, man -l rendered simpson.1 without warnings"
