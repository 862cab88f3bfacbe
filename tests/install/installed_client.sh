#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that the installed
# program and libraries find each other by relative run paths only, builds
# the C client against the installed header and library, and runs it on the
# simulated instrument.
# Usage: installed_client.sh <build> <library folder> <include folder> <c_client.c> <cc> [cflags]
set -euo pipefail
build=$1 libdir=$2 incdir=$3 client=$4 cc=$5 cflags=${6:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
lib="$prefix/$libdir"
for f in "$lib/zovozarad" "$lib/libVedozed.so" "$lib/libVeravo.so" "$lib/libzovo_sim.so" \
         "$prefix/$incdir/vedozed.h" "$prefix/$incdir/veravo.h"; do
  [ -f "$f" ] || fail "not installed: ${f#"$prefix"/}"
done

# Every installed binary's run path is its own folder, nothing absolute
# (the build tree least of all), and it finds every library it needs.
for f in "$lib"/*; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  runpath=$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')
  [ "$runpath" = '$ORIGIN' ] || fail "${f#"$prefix"/}: run path '$runpath', expected \$ORIGIN"
  ! env -u LD_LIBRARY_PATH ldd "$f" | grep -q 'not found' || fail "${f#"$prefix"/}: $(ldd "$f" | grep 'not found')"
done

# The program lies beside its libraries and is started from <prefix>/bin.
[ "$(readlink -f "$prefix/bin/zovozarad")" = "$(readlink -f "$lib/zovozarad")" ] ||
  fail "bin/zovozarad does not lead to the installed program"

# shellcheck disable=SC2086  # the flags are words
"$cc" $cflags -I"$prefix/$incdir" "$client" -o "$prefix/client" \
  -L"$lib" -lVedozed -Wl,-rpath,"$lib"
# ldd's whole answer first: with pipefail, grep -q leaving early would kill
# ldd with SIGPIPE and fail the check although the line was there.
deps=$(ldd "$prefix/client")
for so in libVedozed.so libzovo_sim.so; do
  grep -q "$so => $lib/$so" <<<"$deps" || fail "$so is not taken from the prefix: $deps"
done

home="$prefix/home"
mkdir -p "$home"
printf '[Bench]\r\nFrameRate=100\r\n' >"$home/sim.ini"
env -u LD_LIBRARY_PATH ZOVOZARAD_HOME="$home" ZOVOZARAD_SIM="$home/sim.ini" \
  "$prefix/client" "$home/" 30 || fail "the client on the installed library failed"
[ -s "$home/Vimba.log" ] || fail "the installed library wrote no log"
echo "installed: the C client streamed frames from the installed library on the simulated instrument"
