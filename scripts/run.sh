#!/usr/bin/env bash
# Builds Harvo (optimised) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

scripts/build-release.sh

exec build/release/app/Harvo
