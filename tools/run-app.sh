#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DVK_BUILD_TESTS=OFF -DVK_BUILD_BENCH=OFF
cmake --build build --parallel "$(nproc)" --target vornak-acars qorvlibtest
exec ./build/bin/vornak-acars "$@"
