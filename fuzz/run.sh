#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs them.
#
#   fuzz/run.sh TARGET [SECONDS] [libFuzzer options...]
#       one target for SECONDS (default 60); new inputs go to
#       build-fuzz/corpus/TARGET, which starts from the committed seeds in
#       fuzz/corpus/TARGET
#   fuzz/run.sh --smoke
#       every target over its committed seeds and a few thousand mutations
#       (the test run's check); status 77 when clang or libFuzzer is missing
#
# WZ_FUZZ_OUT puts the build elsewhere (default build-fuzz/ in the repo).
# Targets: the names of fuzz/*_fuzz.cpp without _fuzz.cpp.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${WZ_FUZZ_OUT:-$root/build-fuzz}
targets=$(cd "$here" && ls *_fuzz.cpp | sed 's/_fuzz\.cpp$//')

# Options of each target: the longest input, a time-out per input.
options() {
  case "$1" in
    explode) echo "-max_len=8192 -timeout=10" ;;
    pcx) echo "-max_len=16384 -timeout=20" ;;
    issuetool) echo "-max_len=65536 -timeout=30" ;;
    article) echo "-max_len=16384 -timeout=20" ;;
    *) echo "-max_len=16384 -timeout=20" ;;
  esac
}

have_fuzzer() {
  command -v clang++ >/dev/null 2>&1 || return 1
  probe=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    > "$probe/p.cpp"
  ok=0
  clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1 || ok=1
  rm -rf "$probe"
  return $ok
}

# The tests' stand-in issue data, which the main build generates.
fixture=${WZ_FIXTURE_DATA:-$root/build/tests/reader/fixture_issue_data.cpp}

build() {
  if [ ! -f "$fixture" ]; then
    echo "fuzz/run.sh: no stand-in issue data at $fixture;" \
      "build the tests first (./test.sh, or cmake --build build) or set WZ_FIXTURE_DATA" >&2
    exit 2
  fi
  if [ ! -f "$out/build.ninja" ]; then
    CXX=clang++ cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DWZ_FIXTURE_DATA="$fixture" >/dev/null
  else
    cmake "$out" -DWZ_FIXTURE_DATA="$fixture" >/dev/null
  fi
  cmake --build "$out" -j "${WZ_JOBS:-8}" >/dev/null
}

if [ "${1:-}" = "--smoke" ]; then
  if ! have_fuzzer; then
    echo "fuzz smoke run: clang++ with libFuzzer is not installed (Debian: clang libclang-rt-dev)" >&2
    exit 1
  fi
  build
  status=0
  for t in $targets; do
    if [ ! -x "$out/${t}_fuzz" ]; then
      echo "$t: not built (this tree lacks the code it fuzzes)"
      continue
    fi
    work="$out/smoke/$t"
    rm -rf "$work"
    mkdir -p "$work"
    # The seeds first, then mutations of them; a finding stops with status 1.
    # shellcheck disable=SC2046
    if "$out/${t}_fuzz" $(options "$t") -runs=3000 -seed=1 -print_final_stats=1 \
         -artifact_prefix="$work/" "$work" "$here/corpus/$t" >"$work/log" 2>&1; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
      echo "$t: ${runs:-?} runs, no finding"
    else
      echo "$t: FINDING (log: $work/log)"
      tail -40 "$work/log"
      status=1
    fi
  done
  exit $status
fi

[ $# -ge 1 ] || { echo "usage: fuzz/run.sh TARGET [SECONDS] [options] | --smoke (targets: $(echo $targets))" >&2; exit 2; }
target=$1
shift
[ -f "$here/${target}_fuzz.cpp" ] || { echo "no target $target (targets: $(echo $targets))" >&2; exit 2; }
seconds=${1:-60}
[ $# -gt 0 ] && shift
have_fuzzer || { echo "clang++ with libFuzzer is needed (Debian: clang libclang-rt-dev)" >&2; exit 2; }
build
mkdir -p "$out/corpus/$target" "$out/artifacts/$target"
# shellcheck disable=SC2046
exec "$out/${target}_fuzz" $(options "$target") -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/artifacts/$target/" "$@" "$out/corpus/$target" "$here/corpus/$target"
