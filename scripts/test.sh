#!/usr/bin/env bash
# Builds everything and runs every test: first the unit and engine tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer (a separate build in build-asan/), then the
# thread-racing tests under ThreadSanitizer (build-tsan/; both stages skipped with
# HL72_SKIP_SANITIZERS=1), then the whole suite (unit, processor, renderer and host tests) through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${HL72_BUILD_DIR:-"$root/build"}
asan_dir=${HL72_ASAN_BUILD_DIR:-"$root/build-asan"}
tsan_dir=${HL72_TSAN_BUILD_DIR:-"$root/build-tsan"}

"$root/scripts/build.sh" "$@"

if [ "${HL72_SKIP_SANITIZERS:-0}" != "1" ]; then
    echo "== Unit and engine tests under AddressSanitizer + UndefinedBehaviorSanitizer"
    cmake -S "$root" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHL72_SANITIZE=address \
        -DHL72_BUILD_BENCH=OFF >/dev/null
    cmake --build "$asan_dir" --target hl72_tests --parallel "$(nproc)"
    (cd "$asan_dir/tests" &&
        HOME="$asan_dir/tests/home" UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        ./hl72_tests --gtest_brief=1)

    # The tests that race threads against each other (audio step, background loader and writer,
    # message-thread actions) once more under ThreadSanitizer.
    echo "== Thread-racing tests under ThreadSanitizer"
    cmake -S "$root" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHL72_SANITIZE=thread \
        -DHL72_BUILD_BENCH=OFF >/dev/null
    cmake --build "$tsan_dir" --target hl72_tests --parallel "$(nproc)"
    (cd "$tsan_dir/tests" &&
        HOME="$tsan_dir/tests/home" TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ./hl72_tests --gtest_brief=1 --gtest_filter='*Concurren*:*Racing*')
fi

echo "== All tests"
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
