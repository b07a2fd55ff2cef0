#!/usr/bin/env bash
# End to end: the kolm executable's exits and messages in an automated run.
# Usage: entry_point.sh KOLM
set -u
kolm="$1"
fail=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

expect() {  # name, expected rc, expected stdout line, command...
    local name="$1" rc="$2" line="$3"
    shift 3
    local out code
    out=$("$@" 2>"$work/err" </dev/null)
    code=$?
    if [ "$code" != "$rc" ]; then
        echo "FAIL $name: exit $code, expected $rc"; fail=1
    fi
    if [ -n "$line" ] && ! grep -qxF -- "$line" <<<"$out"; then
        echo "FAIL $name: stdout lacks '$line':"; echo "$out"; fail=1
    fi
}

expect "unsupported type" 255 "ERROR : File format of 'notes.txt' is not supported" env CI=true "$kolm" notes.txt
grep -qF "File format of 'notes.txt' is not supported" "$work/err" || { echo "FAIL: no box text on stderr"; fail=1; }
expect "no file, no display: cancelled" 255 "" env -u DISPLAY CI=true "$kolm"
expect "no file, not a terminal: cancelled" 255 "" env CI=true "$kolm" -paused
expect "userlog still logs errors" 255 "ERROR : File format of 'a.bmp' is not supported" env CI=true "$kolm" -userlog a.bmp

# Capture options that cannot be carried out: status 2 and the reason, before anything starts.
expect "capfps not a number" 2 "ERROR : -capfps needs a number of frames per second, not 'abc'" \
    env CI=true "$kolm" -cap f -capfps abc d.demo.ini
expect "reversed range" 2 "ERROR : -capto 10 is not after -capfrom 20: the range holds no frame" \
    env CI=true "$kolm" -cap f -capfrom 20 -capto 10 d.demo.ini
expect "range into a video" 2 "" env CI=true "$kolm" -cap v.mp4 -capfrom 30 d.demo.ini
# A video without ffmpeg on PATH: said so, status 2.
expect "video without ffmpeg" 2 "" env CI=true PATH=/nonexistent "$kolm" -cap v.mp4 d.demo.ini
env CI=true PATH=/nonexistent "$kolm" -cap v.mp4 d.demo.ini 2>/dev/null | grep -qF "needs ffmpeg, which is not installed" ||
    { echo "FAIL: no word about ffmpeg"; fail=1; }

# The usage text, with or without a display, before any dialog or window; a mistyped option is
# an error that names it.
expect "help" 0 "Usage: kolm [options] [FILE]" env CI=true "$kolm" --help
expect "help without a display" 0 "Usage: kolm [options] [FILE]" env -u DISPLAY "$kolm" -h
expect "help with a file" 0 "Usage: kolm [options] [FILE]" env CI=true "$kolm" notes.txt --help
expect "unknown option" 2 "" env CI=true "$kolm" -capfsp 60 show.demo.ini
grep -qxF "kolm: unknown option '-capfsp' (kolm --help lists the options)" "$work/err" ||
    { echo "FAIL: unknown option not named on stderr:"; cat "$work/err"; fail=1; }

# Every tool beside kolm answers --help on standard output and names a word it does not take.
bin=$(dirname "$kolm")
for tool in kolm-kf kolm-shaderc kolm-fxdump kolm-sync kolm-commands; do
    [ -x "$bin/$tool" ] || { echo "FAIL: $tool is not beside kolm"; fail=1; continue; }
    out=$("$bin/$tool" --help 2>/dev/null </dev/null)
    code=$?
    [ "$code" = 0 ] && grep -q '^usage: ' <<<"$out" || { echo "FAIL $tool --help: exit $code"; echo "$out"; fail=1; }
    "$bin/$tool" --bogus >/dev/null 2>"$work/err" </dev/null
    code=$?
    [ "$code" = 2 ] && grep -qF -- "'--bogus'" "$work/err" ||
        { echo "FAIL $tool --bogus: exit $code"; cat "$work/err"; fail=1; }
done
# A file that is not there is said once.
"$bin/kolm-shaderc" nonexist.hlsl >"$work/out" 2>"$work/err" </dev/null
code=$?
[ "$code" = 1 ] && [ ! -s "$work/out" ] && [ "$(cat "$work/err")" = "kolm-shaderc: nonexist.hlsl: no such file" ] ||
    { echo "FAIL kolm-shaderc on a missing file: exit $code"; cat "$work/out" "$work/err"; fail=1; }

# An executable whose full path is longer than 260 characters starts like any other.
deep="$work/$(printf 'd%.0s' $(seq 120))/$(printf 'e%.0s' $(seq 120))/$(printf 'f%.0s' $(seq 40))"
mkdir -p "$deep"
ln "$kolm" "$deep/kolm" 2>/dev/null || cp "$kolm" "$deep/kolm"
expect "long executable path" 255 "ERROR : File format of 'notes.txt' is not supported" env CI=true "$deep/kolm" notes.txt

if [ "$fail" = 0 ]; then echo "entry point: all passed"; fi
exit $fail
