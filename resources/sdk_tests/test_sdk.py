"""Tests of the bot SDK: protocol loop, observation objects, actions and helpers."""

import contextlib
import io
import json
import math
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sdk"))

from quillrow import Bot, Observation, actions, economy, run  # noqa: E402
from quillrow.scouting import EnemyMemory, scout_points  # noqa: E402

INIT = '{"data":{"num_games":1,"player_id":3,"world_height":2500.0,"world_width":2500.0},"type":"init"}'


def obs_json(**over):
    d = {"tick": 6, "resources": 200, "my_units": [], "my_buildings": [], "enemy_units": [],
         "enemy_buildings": [], "resource_nodes": [], "items_collected": 0, "result": 0}
    d.update(over)
    return d


def building(bid, kind, on=False, progress=0):
    return {"id": bid, "x": 100.0, "y": 100.0, "kind": kind, "hp": 1500, "max_hp": 1500,
            "spawn_toggle": on, "spawn_progress": progress, "upgrades": [0, 0, 0, 0, 0, 0]}


def unit(uid, x, y):
    return {"id": uid, "x": x, "y": y, "unit_type": 0, "hp": 100, "max_hp": 100,
            "has_target": False, "attack_moving": False}


class Recorder(Bot):
    def __init__(self):
        self.init = None
        self.seen = []

    def on_init(self, init):
        self.init = init

    def on_tick(self, obs):
        self.seen.append(obs.tick)
        if obs.tick == 9:
            raise RuntimeError("boom")
        return [actions.halt(obs.tick)]


def converse(bot, lines, log=None):
    out = io.StringIO()
    with contextlib.redirect_stderr(log if log is not None else io.StringIO()):
        run(bot, io.StringIO("".join(line + "\n" for line in lines)), out)
    return [json.loads(line) for line in out.getvalue().splitlines()]


class ProtocolLoop(unittest.TestCase):
    def test_one_reply_per_line_whatever_happens(self):
        bot = Recorder()
        log = io.StringIO()
        replies = converse(bot, [INIT,
                                 json.dumps({"type": "tick", "data": obs_json(tick=6)}),
                                 "garbage",
                                 json.dumps({"type": "tick", "data": obs_json(tick=9)}),
                                 json.dumps({"type": "tick", "data": {"tick": 12}}),
                                 json.dumps({"type": "tick", "data": obs_json(tick=15)})], log)
        self.assertEqual(bot.init.player_id, 3)
        self.assertEqual(bot.init.world_width, 2500.0)
        empty = {"type": "actions", "data": {"actions": []}}
        self.assertEqual(replies, [
            {"type": "ready"},
            {"type": "actions", "data": {"actions": [{"type": "halt", "unit_id": 6}]}},
            empty,  # unreadable line
            empty,  # on_tick raised
            empty,  # observation without its keys
            {"type": "actions", "data": {"actions": [{"type": "halt", "unit_id": 15}]}},
        ])
        self.assertEqual(bot.seen, [6, 9, 15])
        self.assertIn("[bot] unreadable line from the game", log.getvalue())
        self.assertIn("RuntimeError: boom", log.getvalue())

    def test_replies_are_single_compact_lines(self):
        out = io.StringIO()
        run(Recorder(), io.StringIO(INIT + "\n" + json.dumps({"type": "tick", "data": obs_json()}) + "\n"), out)
        lines = out.getvalue().split("\n")
        self.assertEqual(len(lines), 3)
        self.assertEqual(lines[-1], "")
        self.assertNotIn(" ", "".join(lines))


class ObservationObjects(unittest.TestCase):
    def test_fields_and_nulls(self):
        obs = Observation.from_json(obs_json(
            my_units=[unit(1, 10.0, 20.0)],
            my_buildings=[building(2, 3)],
            resource_nodes=[{"x": None, "y": 5.0, "richness": 1.5, "control": 2}]))
        self.assertEqual(obs.my_units[0].pos, (10.0, 20.0))
        self.assertTrue(obs.my_units[0].idle)
        self.assertEqual(obs.my_buildings[0].level("mining_rate"), 0)
        self.assertFalse(obs.my_buildings[0].is_production)
        self.assertTrue(math.isnan(obs.resource_nodes[0].x))
        self.assertEqual(obs.base(), (100.0, 100.0))


class Actions(unittest.TestCase):
    def test_builders(self):
        self.assertEqual(actions.move_group([1, 2], 3, 4.5),
                         {"type": "move_group", "unit_ids": [1, 2], "x": 3.0, "y": 4.5})
        self.assertEqual(actions.upgrade(7, "armor"), {"type": "upgrade", "building_id": 7, "upgrade": "armor"})
        with self.assertRaises(ValueError):
            actions.upgrade(7, "healing_aura")
        with self.assertRaises(ValueError):
            actions.move(1, float("nan"), 0)


class SpawnToggles(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("nothing working: the preferred one starts",
             200, [building(1, 1), building(2, 0), building(3, 2)], [(2, True)]),
            ("one working, too little stock for a second", 299, [building(1, 0, True), building(2, 1)], []),
            ("one working, stock for a second", 300, [building(1, 0, True), building(2, 1)], [(2, True)]),
            ("dry with two working: keep the one nearest its unit",
             2, [building(1, 0, True, 10), building(2, 1, True, 30), building(3, 2, True, 4)],
             [(1, False), (3, False)]),
            ("dry with one working: keep it", 0, [building(1, 0, True, 10)], []),
            ("no production left", 500, [building(4, 3)], []),
        ]
        for name, stock, buildings, want in cases:
            with self.subTest(name):
                obs = Observation.from_json(obs_json(resources=stock, my_buildings=buildings))
                got = [(a["building_id"], a["on"]) for a in economy.spawn_toggles(obs)]
                self.assertEqual(got, want)


class Scouting(unittest.TestCase):
    def test_mirror_first_then_far_points(self):
        points = scout_points((400.0, 600.0))
        self.assertEqual(points[0], (2100.0, 1900.0))
        self.assertTrue(all(math.hypot(p[0] - 400.0, p[1] - 600.0) > 600.0 for p in points[1:]))

    def test_memory_forgets_what_is_gone(self):
        memory = EnemyMemory()
        memory.update(Observation.from_json(obs_json(enemy_buildings=[building(9, 0)])))
        self.assertEqual(memory.nearest((0.0, 0.0)), (100.0, 100.0))
        memory.update(Observation.from_json(obs_json(my_units=[unit(1, 500.0, 500.0)])))
        self.assertEqual(memory.nearest((0.0, 0.0)), (100.0, 100.0))  # not looked at yet
        memory.update(Observation.from_json(obs_json(my_units=[unit(1, 120.0, 100.0)])))
        self.assertIsNone(memory.nearest((0.0, 0.0)))


if __name__ == "__main__":
    unittest.main()
