#!/usr/bin/env bash
# The project's main job: the demo host following a simulated scanner.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash tools/install-deps.sh
echo "The demo host arrives with the plugin; until then this command only installs the dependencies."
