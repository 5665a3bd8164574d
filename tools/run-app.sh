#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
#   tools/run-app.sh [program arguments...]
# Built in build/, the folder the test command uses by default; each command
# sets what it needs there, so they can be run in either order.
# VK_BUILD_ONLY=1 builds without starting the program (continuous integration).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
source tools/configure-build.sh
vk_configure build
cmake --build build --parallel "$(nproc)" --target vornak-acars qorvlibtest
if [ "${VK_BUILD_ONLY:-0}" = 1 ]; then
  echo "Built build/bin/vornak-acars; not started (VK_BUILD_ONLY=1)."
  exit 0
fi
exec ./build/bin/vornak-acars "$@"
