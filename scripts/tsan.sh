#!/usr/bin/env bash
# Builds with ThreadSanitizer into ./build-tsan and runs the tests in which
# threads meet: the worker and its progress values and stop requests, the
# batch workers that load in parallel and save in input order (drawing
# frames and text watermarks through the one drawing layer), the
# pipeline it drives, the console run that starts and joins it, and the
# update check against its server thread. A data race or lock-order report
# fails the test. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-tsan
tests=(worker_test batch_worker_test pipeline_test console_test update_check_test shard_test)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=thread" \
  -DTARNWICK_TESTS=ON >/dev/null
# The build runs the picture generator, a Qt program built with these flags
# over an uninstrumented Qt: its reports are about Qt's insides, not ours.
TSAN_OPTIONS=report_bugs=0 ninja -C "$build" -j2 "${tests[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
pattern=$(IFS='|'; echo "^(${tests[*]})\$")
ctest --test-dir "$build" --output-on-failure -j2 -R "$pattern" "$@"
