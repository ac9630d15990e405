#!/usr/bin/env python3
"""Test bot for network matches: answers the init line, then moves its first unit to (1000, 900)
at every step (a single-unit "move", which the client must send as MoveUnits without attack)."""
import json
import sys

for line in sys.stdin:
    msg = json.loads(line)
    if msg.get("type") == "init":
        print(json.dumps({"type": "ready"}), flush=True)
        continue
    units = msg.get("data", {}).get("my_units", [])
    actions = [{"type": "move", "unit_id": u["id"], "x": 1000.0, "y": 900.0} for u in units[:1]]
    print(json.dumps({"type": "actions", "data": {"actions": actions}}), flush=True)
