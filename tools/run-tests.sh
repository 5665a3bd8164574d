#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   tools/run-tests.sh [build-dir] [extra cmake options...]
# The tests are switched on in the folder whatever it held before (the run
# command's build, a folder configured by hand), and a run that finds no test
# fails. VK_JOBS=<n> builds and tests with n jobs at once (one per core
# without it).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure-build.sh
JOBS=$(vk_jobs)
bash tools/install-deps.sh
BUILD="${1:-build}"; shift || true
vk_configure "$BUILD" -DVK_BUILD_TESTS=ON "$@"
cmake --build "$BUILD" --parallel "$JOBS"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error --parallel "$JOBS" --timeout 600
