#!/bin/sh
# Builds the codec fuzz target with clang (libFuzzer, ASan, UBSan) and runs it
# for a bounded time.
#   fuzz/run.sh [SECONDS] [extra libFuzzer options...]
# Default 60 seconds. The build and the corpus go to build-fuzz/ in the repo.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
out="$root/build-fuzz"
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -I"$root" \
  "$here/explode_fuzz.cpp" "$root/platform/explode/explode.cpp" "$root/tools/implode/implode.cpp" \
  -o "$out/explode_fuzz"
# Seeds: a few small valid streams in both codings.
if [ -z "$(ls -A "$out/corpus")" ]; then
  printf '\000\000\006\001\377\000' > "$out/corpus/empty-binary"
  printf '\000\001\006\001\377\000' > "$out/corpus/empty-ascii"
  printf '\001Hello, hello, hello world!' > "$out/corpus/text-implode"
  printf '\003AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' > "$out/corpus/run-implode"
fi
cd "$out"
exec ./explode_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 "$@" corpus
