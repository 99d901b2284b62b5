#!/usr/bin/env bash
# Installs what the build needs, builds the program and runs the demo
# application headless. Extra arguments go to `velor run`.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELOR_TESTS=OFF >/dev/null
cmake --build build/release --target velor
exec ./build/release/velor run --headless --frames 120 "$@"
