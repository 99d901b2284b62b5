#!/usr/bin/env bash
# Installs what the build needs, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test through CTest; then runs
# the thread suites built with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# Line tables are all the sanitizers' reports need (file and line of each
# frame); full debug information would triple the build's size and time.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELOR_SANITIZE=ON -DVELOR_TESTS=ON >/dev/null
cmake --build build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$(nproc)"

# The types shared across threads again, under ThreadSanitizer: only the
# thread suites (the engine, the program and their own binaries) are built for it.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELOR_TSAN=ON -DVELOR_TESTS=ON >/dev/null
cmake --build build/tsan --target velor_thread_tests velor_program_thread_tests
TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/scripts/tsan.supp" ctest --test-dir build/tsan -L threads --output-on-failure -j "$(nproc)"
