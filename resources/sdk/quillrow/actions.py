"""Builders of the action objects a reply carries.

Every action is issued for your own seat; orders for units or buildings you do not own are
ignored by the game. Upgrades you cannot afford, or that a building does not take, are ignored
too. Healing aura, stances, spacing and spawn types cannot be ordered by bots.
"""

import math
from typing import Iterable

UPGRADES = ("spawn_rate", "weapon_damage", "armor", "move_speed", "mining_rate")


def _coord(v) -> float:
    v = float(v)
    if not math.isfinite(v):
        raise ValueError("coordinates must be finite, got %r" % v)
    return v


def _ids(ids: Iterable[int]):
    return [int(i) for i in ids]


def move(unit_id: int, x: float, y: float) -> dict:
    return {"type": "move", "unit_id": int(unit_id), "x": _coord(x), "y": _coord(y)}


def attack_move(unit_id: int, x: float, y: float) -> dict:
    """Move, fighting whatever comes in range on the way."""
    return {"type": "attack_move", "unit_id": int(unit_id), "x": _coord(x), "y": _coord(y)}


def patrol(unit_id: int, x: float, y: float) -> dict:
    return {"type": "patrol", "unit_id": int(unit_id), "x": _coord(x), "y": _coord(y)}


def attack(unit_id: int, target_id: int) -> dict:
    """Attack one unit, building or star by id."""
    return {"type": "attack", "unit_id": int(unit_id), "target_id": int(target_id)}


def halt(unit_id: int) -> dict:
    return {"type": "halt", "unit_id": int(unit_id)}


def move_group(unit_ids: Iterable[int], x: float, y: float) -> dict:
    return {"type": "move_group", "unit_ids": _ids(unit_ids), "x": _coord(x), "y": _coord(y)}


def attack_move_group(unit_ids: Iterable[int], x: float, y: float) -> dict:
    return {"type": "attack_move_group", "unit_ids": _ids(unit_ids), "x": _coord(x), "y": _coord(y)}


def halt_group(unit_ids: Iterable[int]) -> dict:
    return {"type": "halt_group", "unit_ids": _ids(unit_ids)}


def toggle_spawn(building_id: int, on: bool) -> dict:
    """Switch a production building's spawning on or off (it pays as it works)."""
    return {"type": "toggle_spawn", "building_id": int(building_id), "on": bool(on)}


def upgrade(building_id: int, name: str) -> dict:
    if name not in UPGRADES:
        raise ValueError("unknown upgrade %r; one of %s" % (name, ", ".join(UPGRADES)))
    return {"type": "upgrade", "building_id": int(building_id), "upgrade": name}
