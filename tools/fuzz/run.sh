#!/usr/bin/env bash
# Runs every fuzz target for SECONDS, all at once, one process each (built first with clang 16,
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer when needed). A target is a folder
# of seeds under tests/fuzz/; tests/fuzz/NAME.flags may add libFuzzer flags for it. What a
# run finds grows BUILD/fuzz/corpus/NAME/; a crash, a failed property, a leak or a too-slow input
# is kept in BUILD/fuzz/findings/NAME/ and fails the run. The last line per target is
# libFuzzer's own: executions, coverage (cov: edges, ft: features) and executions per second.
# Usage: tools/fuzz/run.sh SECONDS [NAME...]
# (BUILD, JOBS, FUZZ_TIMEOUT and FUZZ_CXX override the defaults)
set -euo pipefail
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [NAME...]" >&2
  exit 2
fi
seconds=$1
shift
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD:-$src/build-fuzz}
jobs=${JOBS:-$(nproc)}
timeout=${FUZZ_TIMEOUT:-25}

if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for dir in "$src"/tests/fuzz/*/; do
    names+=("$(basename "$dir")")
  done
fi

cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER="${FUZZ_CXX:-clang++-16}" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIX_FUZZ=ON -DPELORIX_SANITIZE=address,undefined >/dev/null
cmake --build "$build" --target pelorix_fuzz -j "$jobs" >/dev/null

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$src/tests/sanitize/lsan.supp:print_suppressions=0

pids=()
for name in "${names[@]}"; do
  exe=$build/fuzz/fuzz_$name
  [ -x "$exe" ] || { echo "no fuzz target $exe for tests/fuzz/$name/" >&2; exit 1; }
  corpus=$build/fuzz/corpus/$name
  findings=$build/fuzz/findings/$name
  mkdir -p "$corpus" "$findings"
  flags=()
  if [ -f "$src/tests/fuzz/$name.flags" ]; then
    read -r -a flags <"$src/tests/fuzz/$name.flags" || true
  fi
  # New inputs go to the first folder; the committed seeds are only read.
  "$exe" -max_total_time="$seconds" -timeout="$timeout" -print_final_stats=1 \
         -artifact_prefix="$findings/" "${flags[@]}" "$corpus" "$src/tests/fuzz/$name" \
         >"$build/fuzz/$name.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  log=$build/fuzz/$name.log
  if wait "${pids[$i]}"; then
    summary=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    rate=$(sed -n 's/^stat::average_exec_per_sec:[[:space:]]*//p' "$log")
    printf '%-16s %s  exec/s: %s\n' "$name" "${summary:-(no summary)}" "${rate:-?}"
  else
    status=1
    echo "=== $name FAILED; the input is in $build/fuzz/findings/$name/:" >&2
    tail -60 "$log" >&2
  fi
done
exit $status
