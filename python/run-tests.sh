#!/usr/bin/env bash
# Builds and installs the Python package into a fresh virtual environment
# that sees Debian's Python packages, then runs its tests there.
# PYTHON selects the interpreter (default: Debian's python3).
set -euo pipefail
cd "$(dirname "$0")/.."
python=${PYTHON:-/usr/bin/python3}
venv=build/venv
rm -rf "$venv"
"$python" -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install --quiet --no-build-isolation --no-index .
# From outside the source tree, so the installed package is the one tested.
cd build
venv/bin/python -m pytest -q -p no:cacheprovider ../python/tests "$@"
