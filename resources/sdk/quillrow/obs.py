"""The observation of one decision step, as plain objects.

Positions are world units on a 2,500 x 2,500 map with y growing downward. Enemy units and
buildings are listed only while they stand in a cell your seat can see, and their private fields
(orders, spawn state, upgrade levels) read as empty.
"""

import math
from dataclasses import dataclass, field
from typing import Iterable, List, Optional, Sequence, Tuple, TypeVar


class UnitType:
    SQUARE = 0
    CIRCLE = 1
    TRIANGLE = 2
    CATAPULT = 3


class BuildingKind:
    SQUARRACKS = 0  # makes Squares
    CIRCHERY = 1    # makes Circles
    TRIABLES = 2    # makes Triangles
    HEMATITE = 3    # takes the mining_rate upgrade
    ARROW_TOWER = 4

    PRODUCTION = (SQUARRACKS, CIRCHERY, TRIABLES)


class Control:
    NOBODY = 0
    ME = 1
    ENEMY = 2


class GameResult:
    RUNNING = 0
    WON = 1
    LOST = 2
    NO_WINNER = 3


# Index of each upgrade in ObsBuilding.upgrades; the names are those actions.upgrade takes.
UPGRADE_NAMES = ("spawn_rate", "weapon_damage", "armor", "move_speed", "mining_rate", "healing_aura")


def _f(v) -> float:
    # The game writes non-finite numbers as null.
    return math.nan if v is None else float(v)


@dataclass
class ObsUnit:
    id: int
    x: float
    y: float
    unit_type: int
    hp: int
    max_hp: int
    has_target: bool
    attack_moving: bool

    @classmethod
    def from_json(cls, d: dict) -> "ObsUnit":
        return cls(int(d["id"]), _f(d["x"]), _f(d["y"]), int(d["unit_type"]), int(d["hp"]),
                   int(d["max_hp"]), bool(d["has_target"]), bool(d["attack_moving"]))

    @property
    def pos(self) -> Tuple[float, float]:
        return (self.x, self.y)

    @property
    def idle(self) -> bool:
        return not self.has_target


@dataclass
class ObsBuilding:
    id: int
    x: float
    y: float
    kind: int
    hp: int
    max_hp: int
    spawn_toggle: bool
    spawn_progress: int
    upgrades: List[int]

    @classmethod
    def from_json(cls, d: dict) -> "ObsBuilding":
        return cls(int(d["id"]), _f(d["x"]), _f(d["y"]), int(d["kind"]), int(d["hp"]), int(d["max_hp"]),
                   bool(d["spawn_toggle"]), int(d["spawn_progress"]), [int(v) for v in d["upgrades"]])

    @property
    def pos(self) -> Tuple[float, float]:
        return (self.x, self.y)

    @property
    def is_production(self) -> bool:
        return self.kind in BuildingKind.PRODUCTION

    def level(self, upgrade: str) -> int:
        return self.upgrades[UPGRADE_NAMES.index(upgrade)]


@dataclass
class ObsResourceNode:
    x: float
    y: float
    richness: float
    control: int

    @classmethod
    def from_json(cls, d: dict) -> "ObsResourceNode":
        return cls(_f(d["x"]), _f(d["y"]), _f(d["richness"]), int(d["control"]))

    @property
    def pos(self) -> Tuple[float, float]:
        return (self.x, self.y)


@dataclass
class Observation:
    tick: int
    resources: int
    my_units: List[ObsUnit] = field(default_factory=list)
    my_buildings: List[ObsBuilding] = field(default_factory=list)
    enemy_units: List[ObsUnit] = field(default_factory=list)
    enemy_buildings: List[ObsBuilding] = field(default_factory=list)
    resource_nodes: List[ObsResourceNode] = field(default_factory=list)
    items_collected: int = 0
    result: int = GameResult.RUNNING

    @classmethod
    def from_json(cls, d: dict) -> "Observation":
        return cls(
            tick=int(d["tick"]),
            resources=int(d["resources"]),
            my_units=[ObsUnit.from_json(u) for u in d["my_units"]],
            my_buildings=[ObsBuilding.from_json(b) for b in d["my_buildings"]],
            enemy_units=[ObsUnit.from_json(u) for u in d["enemy_units"]],
            enemy_buildings=[ObsBuilding.from_json(b) for b in d["enemy_buildings"]],
            resource_nodes=[ObsResourceNode.from_json(n) for n in d["resource_nodes"]],
            items_collected=int(d["items_collected"]),
            result=int(d["result"]),
        )

    def production_buildings(self) -> List[ObsBuilding]:
        return [b for b in self.my_buildings if b.is_production]

    def base(self) -> Optional[Tuple[float, float]]:
        """The mean position of your buildings, or None when you have none left."""
        return centroid(self.my_buildings)


T = TypeVar("T")


def distance(a, b) -> float:
    """Distance between two objects with x and y, or two (x, y) pairs."""
    ax, ay = (a.x, a.y) if hasattr(a, "x") else a
    bx, by = (b.x, b.y) if hasattr(b, "x") else b
    return math.hypot(ax - bx, ay - by)


def nearest(items: Iterable[T], point) -> Optional[T]:
    """The item closest to point, the first one on ties; None for no items."""
    best, best_d = None, math.inf
    for it in items:
        d = distance(it, point)
        if d < best_d:
            best, best_d = it, d
    return best


def centroid(items: Sequence) -> Optional[Tuple[float, float]]:
    if not items:
        return None
    return (sum(i.x for i in items) / len(items), sum(i.y for i in items) / len(items))
