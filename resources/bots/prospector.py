"""Prospector: a starter bot that grows its economy first, then attacks with a large army.

It claims resource nodes outward from its base with small squads (more nodes as the army
grows), takes back nodes the enemy holds, buys mining and production upgrades, defends its
base, and sends everything that is not guarding a node to attack once the army is large.
"""

from quillrow import Bot, BuildingKind, Control, actions, distance, nearest, run
from quillrow.economy import spawn_toggles
from quillrow.scouting import EnemyMemory, scout_points

SQUAD = 3
ATTACK_ARMY = 20
DEFEND_RADIUS = 600.0
REORDER_TICKS = 48
PRODUCTION_ORDER = (BuildingKind.SQUARRACKS, BuildingKind.CIRCHERY, BuildingKind.TRIABLES)
UPGRADE_RESERVE = 150


class Prospector(Bot):
    def __init__(self):
        self.memory = EnemyMemory()
        self.scouts = []
        self.guards = {}  # unit id -> node position
        self.last_order_tick = -REORDER_TICKS
        self.last_upgrade_tick = -REORDER_TICKS

    def on_tick(self, obs):
        out = []
        base = obs.base()
        if base is None:
            return out
        if not self.scouts:
            self.scouts = scout_points(base)
        self.memory.update(obs)

        out += spawn_toggles(obs, preference=PRODUCTION_ORDER)

        out += self.claim_nodes(obs, base)
        army = [u for u in obs.my_units if u.id not in self.guards]
        out += self.command_army(obs, base, army)
        out += self.buy_upgrades(obs)
        return out

    def claim_nodes(self, obs, base):
        out = []
        alive = {u.id: u for u in obs.my_units}
        self.guards = {uid: pos for uid, pos in self.guards.items() if uid in alive}
        wanted = max(1, len(obs.my_units) // 4)
        nodes = sorted(obs.resource_nodes, key=lambda n: distance(n, base))[:wanted]
        for node in nodes:
            squad = SQUAD + (2 if node.control == Control.ENEMY else 0)
            held = sum(1 for pos in self.guards.values() if pos == node.pos)
            free = sorted((u for u in obs.my_units if u.id not in self.guards), key=lambda u: distance(u, node))
            for u in free[:max(0, squad - held)]:
                self.guards[u.id] = node.pos
        for uid, pos in self.guards.items():
            u = alive[uid]
            if u.idle and distance(u, pos) > 60.0:
                out.append(actions.attack_move(uid, pos[0], pos[1]))
        return out

    def command_army(self, obs, base, army):
        if not army:
            return []
        ids = [u.id for u in army]
        threats = [e for e in obs.enemy_units if distance(e, base) <= DEFEND_RADIUS]
        if threats:
            t = nearest(threats, base)
            self.last_order_tick = obs.tick
            return [actions.attack_move_group(ids, t.x, t.y)]
        if obs.tick - self.last_order_tick < REORDER_TICKS and not all(u.idle for u in army):
            return []
        self.last_order_tick = obs.tick
        if len(army) < ATTACK_ARMY:
            if distance(nearest(army, base), base) > 250.0 or all(u.idle for u in army):
                return [actions.move_group(ids, base[0], base[1])]
            return []
        front = (sum(u.x for u in army) / len(army), sum(u.y for u in army) / len(army))
        visible = obs.enemy_buildings
        if visible:
            b = nearest(visible, front)
            return [actions.attack_move_group(ids, b.x, b.y)]
        known = self.memory.nearest(front)
        if known is None:
            while len(self.scouts) > 1 and distance(self.scouts[0], front) < 150.0:
                self.scouts.append(self.scouts.pop(0))
            known = self.scouts[0]
        return [actions.attack_move_group(ids, known[0], known[1])]

    def buy_upgrades(self, obs):
        if obs.tick - self.last_upgrade_tick < REORDER_TICKS:
            return []
        # Cheapest useful first: mining pays for everything else.
        options = []
        for b in obs.my_buildings:
            if b.kind == BuildingKind.HEMATITE:
                options.append((100 * (b.level("mining_rate") + 1), b.id, "mining_rate"))
            elif b.is_production:
                options.append((150 * (b.level("spawn_rate") + 1), b.id, "spawn_rate"))
                options.append((200 * (b.level("armor") + 1), b.id, "armor"))
        if not options:
            return []
        cost, bid, name = min(options)
        if obs.resources < cost + UPGRADE_RESERVE:
            return []
        self.last_upgrade_tick = obs.tick
        return [actions.upgrade(bid, name)]


if __name__ == "__main__":
    run(Prospector())
