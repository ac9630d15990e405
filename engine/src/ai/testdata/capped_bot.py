# Test bot that answers every step past its cap with orders the tick acts on, and builds an army
# meanwhile: a halt_group listing its units twice, a second one listing them once (left with no
# ids by the cut), a move of every unit to the resource node nearest to it (only the first 24
# can be carried out), a spawn switch (on) of its Squarracks, and of every production building
# once it has units, then mining upgrades at its Hematite, as many as it has units and 40 more.
import json
import sys

SQUARRACKS, CIRCHERY, TRIABLES, HEMATITE = 0, 1, 2, 3

out = sys.stdout
while True:
    line = sys.stdin.readline()
    if not line:
        break
    msg = json.loads(line)
    if msg.get("type") == "init":
        out.write("ready\n")
        out.flush()
        continue
    obs = msg["data"]
    units = obs["my_units"]
    ids = [u["id"] for u in units]
    nodes = [(n["x"], n["y"]) for n in obs["resource_nodes"]] or [(1250.0, 1250.0)]
    actions = [{"type": "halt_group", "unit_ids": ids + ids}, {"type": "halt_group", "unit_ids": ids}]
    for u in units:
        x, y = min(nodes, key=lambda n: (n[0] - u["x"]) ** 2 + (n[1] - u["y"]) ** 2)
        actions.append({"type": "move", "unit_id": u["id"], "x": x + 0.123456789, "y": y + 0.987654321})
    production = (SQUARRACKS, CIRCHERY, TRIABLES) if units else (SQUARRACKS,)
    hematite = None
    for b in obs["my_buildings"]:
        if b["kind"] in production:
            actions.append({"type": "toggle_spawn", "building_id": b["id"], "on": True})
        if b["kind"] == HEMATITE:
            hematite = b["id"]
    if hematite is not None:
        actions += [{"type": "upgrade", "building_id": hematite, "upgrade": "mining_rate"}] * (len(units) + 40)
    out.write(json.dumps({"type": "actions", "data": {"actions": actions}}, separators=(",", ":")) + "\n")
    out.flush()
