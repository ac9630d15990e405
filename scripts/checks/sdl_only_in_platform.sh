#!/usr/bin/env bash
# Only the client's platform layer may include SDL; everything else draws through it.
set -euo pipefail
cd "$(dirname "$0")/../.."
bad=$(grep -rlE '#\s*include\s*[<"]SDL' engine client tools bench fuzz 2>/dev/null | grep -v '^client/src/platform/' || true)
if [ -n "$bad" ]; then
  echo "SDL included outside client/src/platform:"
  echo "$bad"
  exit 1
fi
echo "SDL only in client/src/platform"
