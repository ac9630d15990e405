#!/usr/bin/env bash
# Includes point down only. Engine: core, then world, sim, io, view and ai, each folder seeing the
# ones before it. Client: the order printed at the end, each folder over the engine. Tests may
# build their fixtures from any layer (one test binary links the whole engine, another the whole
# client), so *_test.cpp files are not checked.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0

# Prints the lines of $1's sources (not tests) that include a folder of $2 other than those of $3.
bad_includes() {
  local dir=$1 watched=$2 allowed=$3
  grep -nE '#\s*include\s*"[a-z_]+/' "$dir"/*.h "$dir"/*.cpp 2>/dev/null |
    grep -v '_test\.cpp:' | grep -E "#\s*include\s*\"($watched)/" |
    grep -vE "#\s*include\s*\"($allowed)/" || true
}

# Prints $1's includes of $2's folders other than $3's, under a line naming what it may include
# ($4 qualifies that); fails when there are any.
report_layer() {
  local dir=$1 watched=$2 allowed=$3 among=${4:-}
  local bad
  bad=$(bad_includes "$dir" "$watched" "$allowed")
  [ -z "$bad" ] && return 0
  echo "$dir may include only ${allowed//|/, }$among:"
  echo "$bad"
  return 1
}

# An engine folder may include its own and the ones before it here; every folder needs a place.
engine_order=(core world sim io view ai)
engine_status=0
allowed=""
for layer in "${engine_order[@]}"; do
  allowed="${allowed:+$allowed|}$layer"
  report_layer engine/src/"$layer" '[a-z_]+' "$allowed" || engine_status=1
done
for d in $(cd engine/src && for d in */; do echo "${d%/}"; done); do
  if [[ " ${engine_order[*]} " != *" $d "* ]]; then
    echo "engine/src/$d has no place in the engine's layer order (scripts/checks/layering.sh)"
    engine_status=1
  fi
done
[ "$engine_status" = 0 ] && echo "engine layers: ${allowed//|/ <- }"

# Every client folder may include the engine; among the client's folders only its own and the
# ones named after it. platform is the window; transport, web and update need none.
client_status=0
client_folders=$(cd client/src && for d in */; do echo "${d%/}"; done)
client_watched=$(echo "$client_folders" | paste -sd '|')
placed=""
check_client() {
  local layer=$1
  shift
  local allowed
  allowed=$(printf '%s\n' "$layer" "$@" | paste -sd '|')
  placed="$placed $layer "
  report_layer client/src/"$layer" "$client_watched" "$allowed" " among the client's folders" || client_status=1
}
libraries=(platform transport web update)
check_client platform
check_client transport
check_client web
check_client update web
check_client ui "${libraries[@]}"
check_client control "${libraries[@]}" ui
check_client render "${libraries[@]}" ui control
check_client hud "${libraries[@]}" ui control render
below_play=("${libraries[@]}" ui control render hud)
check_client local "${below_play[@]}"
check_client network "${below_play[@]}"
check_client spectator "${below_play[@]}"
check_client screens "${below_play[@]}" local network spectator
check_client app "${below_play[@]}" local network spectator screens
for d in $client_folders; do
  if [[ "$placed" != *" $d "* ]]; then
    echo "client/src/$d has no place in the client's layer order (scripts/checks/layering.sh)"
    client_status=1
  fi
done
[ "$client_status" = 0 ] &&
  echo "client layers: platform, transport, web, update <- ui <- control <- render <- hud <- local, network, spectator <- screens <- app"

[ "$engine_status" = 0 ] && [ "$client_status" = 0 ] || status=1
exit "$status"
