#!/usr/bin/env bash
# Engine includes point down only: core, then world, then sim. Tests may build their fixtures
# from any layer (one test binary links the whole engine), so *_test.cpp files are not checked.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
check() {
  local layer=$1 allowed=$2
  local bad
  bad=$(grep -nE '#\s*include\s*"[a-z_]+/' engine/src/"$layer"/*.h engine/src/"$layer"/*.cpp 2>/dev/null |
    grep -v '_test\.cpp:' | grep -vE "#\s*include\s*\"($allowed)/" || true)
  if [ -n "$bad" ]; then
    echo "engine/src/$layer may include only $allowed:"
    echo "$bad"
    status=1
  fi
}
check core 'core'
check world 'core|world'
check sim 'core|world|sim'
[ "$status" = 0 ] && echo "engine layers: core <- world <- sim"
exit "$status"
