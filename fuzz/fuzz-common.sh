# Shared by run-short and run-long: finds clang's libFuzzer and builds the
# fuzz targets in a clang build folder of their own. Sourced, not run.

fuzz_source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Exit code 77: this machine cannot build the targets (the test counts as skipped).
fuzz_require_clang() {
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz: clang++ is not installed (scripts/setup installs clang and libclang-rt-14-dev)" >&2
    exit 77
  fi
  local runtime
  runtime="$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)"
  if [[ ! -f "$runtime" ]]; then
    echo "fuzz: clang's libFuzzer runtime is missing (libclang-rt-14-dev)" >&2
    exit 77
  fi
}

# fuzz_build BUILD_DIR: configures (once) and builds every target there.
fuzz_build() {
  local build="$1"
  mkdir -p "$build"
  if [[ ! -f "$build/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S "$fuzz_source_dir" -B "$build" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASKOR_FUZZ=ON >"$build/fuzz-configure.log" 2>&1 ||
      { cat "$build/fuzz-configure.log" >&2; return 1; }
  fi
  ninja -C "$build" -j"$(nproc)" fuzzers >"$build/fuzz-build.log" 2>&1 || { tail -50 "$build/fuzz-build.log" >&2; return 1; }
}

# The targets, from the sources: ReplyUnwrapFuzzer.cpp -> ReplyUnwrapFuzzer.
fuzz_targets() {
  local f
  for f in "$fuzz_source_dir"/fuzz/*Fuzzer.cpp; do basename "$f" .cpp; done
}

# The seed corpus of a target: fuzz/corpus/<name in lower case, no "Fuzzer">.
fuzz_corpus() {
  local name="${1%Fuzzer}"
  echo "$fuzz_source_dir/fuzz/corpus/${name,,}"
}

# What every run passes to libFuzzer: a slow input counts as a hang, a
# memory-hungry one as out-of-memory; sanitizer reports end the run.
fuzz_common_flags=(-timeout=20 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QT_QPA_PLATFORM=offscreen
