#!/usr/bin/env bash
# Installs what is missing, builds the program (and the recording generator
# the README's first decode uses) and starts it.
#   tools/run-app.sh [program arguments...]
# Built in build/, the folder the test command uses by default; each command
# sets what it needs there, so they can be run in either order.
# VK_BUILD_ONLY=1 builds without starting the program (continuous integration).
# VK_JOBS=<n> builds with n jobs at once (one per core without it).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/configure-build.sh
JOBS=$(vk_jobs)
bash tools/install-deps.sh
vk_configure build
cmake --build build --parallel "$JOBS" --target vornak-acars qorvlibtest acarsgen
if [ "${VK_BUILD_ONLY:-0}" = 1 ]; then
  echo "Built build/bin/vornak-acars and build/bin/acarsgen; not started (VK_BUILD_ONLY=1)."
  exit 0
fi
exec ./build/bin/vornak-acars "$@"
