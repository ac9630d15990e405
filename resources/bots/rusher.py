"""Rusher: a starter bot that holds the two nearest resource nodes and attacks in waves.

Production grows with the Hematite stock. Two units guard each of the two nodes nearest to
the base; the rest gather at the base until a wave is large enough, then attack-move to the
nearest enemy building it knows of, scouting likely base sites until it finds one. Enemies
near the base pull the whole army back. Spare Hematite buys weapon upgrades.
"""

from quillrow import Bot, BuildingKind, Control, actions, distance, nearest, run
from quillrow.economy import spawn_toggles
from quillrow.scouting import EnemyMemory, scout_points

GUARDS_PER_NODE = 2
GUARDED_NODES = 2
FIRST_WAVE = 8
MAX_WAVE = 24
DEFEND_RADIUS = 550.0
REORDER_TICKS = 48
PRODUCTION_ORDER = (BuildingKind.SQUARRACKS, BuildingKind.TRIABLES, BuildingKind.CIRCHERY)
UPGRADE_RESERVE = 250


class Rusher(Bot):
    def __init__(self):
        self.memory = EnemyMemory()
        self.scouts = []
        self.wave = FIRST_WAVE
        self.attacking = False
        self.last_order_tick = -REORDER_TICKS
        self.last_upgrade_tick = -REORDER_TICKS
        self.guards = {}  # unit id -> node position

    def on_tick(self, obs):
        out = []
        base = obs.base()
        if base is None:
            return out
        if not self.scouts:
            self.scouts = scout_points(base)
        self.memory.update(obs)

        out += spawn_toggles(obs, preference=PRODUCTION_ORDER)

        alive = {u.id: u for u in obs.my_units}
        self.guards = {uid: pos for uid, pos in self.guards.items() if uid in alive}
        nodes = sorted(obs.resource_nodes, key=lambda n: distance(n, base))[:GUARDED_NODES]
        for node in nodes:
            held = sum(1 for pos in self.guards.values() if pos == node.pos)
            free = [u for u in obs.my_units if u.id not in self.guards]
            free.sort(key=lambda u: distance(u, node))
            for u in free[:max(0, GUARDS_PER_NODE - held)]:
                self.guards[u.id] = node.pos
        for uid, pos in self.guards.items():
            u = alive[uid]
            if u.idle and distance(u, pos) > 60.0:
                out.append(actions.attack_move(uid, pos[0], pos[1]))

        army = [u for u in obs.my_units if u.id not in self.guards]
        threats = [e for e in obs.enemy_units if distance(e, base) <= DEFEND_RADIUS]
        due = obs.tick - self.last_order_tick >= REORDER_TICKS
        if threats and army:
            target = nearest(threats, base)
            out.append(actions.attack_move_group([u.id for u in army], target.x, target.y))
            self.last_order_tick = obs.tick
        elif self.attacking:
            if len(army) < 3:
                self.attacking = False
                self.wave = min(MAX_WAVE, self.wave + 4)
                out.append(actions.move_group([u.id for u in army], base[0], base[1]))
            elif due or all(u.idle for u in army):
                target = self.target(obs, army)
                out.append(actions.attack_move_group([u.id for u in army], target[0], target[1]))
                self.last_order_tick = obs.tick
        elif len(army) >= self.wave:
            self.attacking = True
            target = self.target(obs, army)
            out.append(actions.attack_move_group([u.id for u in army], target[0], target[1]))
            self.last_order_tick = obs.tick

        if obs.resources >= UPGRADE_RESERVE and obs.tick - self.last_upgrade_tick >= REORDER_TICKS:
            production = obs.production_buildings()
            if production:
                b = min(production, key=lambda b: b.level("weapon_damage"))
                if obs.resources >= 200 * (b.level("weapon_damage") + 1) + UPGRADE_RESERVE:
                    out.append(actions.upgrade(b.id, "weapon_damage"))
                    self.last_upgrade_tick = obs.tick
        return out

    def target(self, obs, army):
        front = (sum(u.x for u in army) / len(army), sum(u.y for u in army) / len(army))
        visible = [b for b in obs.enemy_buildings if b.kind != BuildingKind.ARROW_TOWER] or obs.enemy_buildings
        if visible:
            b = nearest(visible, front)
            return (b.x, b.y)
        known = self.memory.nearest(front)
        if known is not None:
            return known
        # Nothing known: walk the likely sites in turn, dropping each once the army got there.
        while len(self.scouts) > 1 and distance(self.scouts[0], front) < 150.0:
            self.scouts.append(self.scouts.pop(0))
        return self.scouts[0]


if __name__ == "__main__":
    run(Rusher())
