"""Remembering what fog hides: enemy buildings last seen, and where to look for them."""

import math
from typing import Dict, List, Optional, Tuple

from .obs import Observation, distance

Point = Tuple[float, float]

# A remembered building is forgotten once one of your units stands this close to where it was
# and the building is not in sight.
FORGET_RADIUS = 90.0


class EnemyMemory:
    """Enemy buildings by id with their last seen position."""

    def __init__(self) -> None:
        self.buildings: Dict[int, Point] = {}

    def update(self, obs: Observation) -> None:
        seen = set()
        for b in obs.enemy_buildings:
            self.buildings[b.id] = (b.x, b.y)
            seen.add(b.id)
        for bid, pos in list(self.buildings.items()):
            if bid in seen:
                continue
            if any(distance(u, pos) <= FORGET_RADIUS for u in obs.my_units):
                del self.buildings[bid]

    def nearest(self, point: Point) -> Optional[Point]:
        best, best_d = None, math.inf
        for pos in self.buildings.values():
            d = distance(pos, point)
            if d < best_d:
                best, best_d = pos, d
        return best


def scout_points(base: Point, width: float = 2500.0, height: float = 2500.0) -> List[Point]:
    """Likely enemy base sites, the mirror of your base first, then the corners and the edge
    middles, nearest to the mirror first."""
    mirror = (width - base[0], height - base[1])
    m = 250.0
    others = [(m, m), (width - m, m), (m, height - m), (width - m, height - m),
              (width / 2, m), (width / 2, height - m), (m, height / 2), (width - m, height / 2)]
    others = [p for p in others if distance(p, base) > 600.0]
    others.sort(key=lambda p: distance(p, mirror))
    return [mirror] + others
