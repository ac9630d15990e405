#!/usr/bin/env bash
# The bot SDK's own tests, and a syntax check of the starter bots (standard library only).
set -euo pipefail
cd "$(dirname "$0")/../.."
export PYTHONDONTWRITEBYTECODE=1
python3 resources/sdk_tests/test_sdk.py -q
for bot in resources/bots/*.py; do
  python3 -c 'import ast, sys; ast.parse(open(sys.argv[1]).read(), sys.argv[1])' "$bot"
done
