#!/usr/bin/env bash
# Installs what is missing, builds the control program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target zantrovelle
exec build/control/zantrovelle "$@"
