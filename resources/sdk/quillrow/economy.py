"""Keeping production fed.

A production building pays for its unit as it works (3 Hematite every other tick, 72 for a
Square), and stalls, without losing anything, while the stock is below 3. Switching every
building on with the starting 200 Hematite stalls all of them before any unit is done, and
without units nobody holds a resource node, so no income ever comes: start with one building
and add more as the stock allows.
"""

from typing import List, Sequence

from . import actions
from .obs import BuildingKind, Observation

# Which building to switch on first when several are idle.
DEFAULT_PREFERENCE = (BuildingKind.SQUARRACKS, BuildingKind.TRIABLES, BuildingKind.CIRCHERY)


def spawn_toggles(obs: Observation, stock_per_building: int = 150,
                  preference: Sequence[int] = DEFAULT_PREFERENCE) -> List[dict]:
    """Orders that keep as many production buildings working as the stock can feed.

    With nothing working, one building is switched on. Another joins while the stock is at
    least stock_per_building for each working building plus the new one. When the stock has
    run dry with several working, all but the one closest to its unit are switched off (a
    building switched off gets back what it has paid for its unfinished unit).
    """
    production = obs.production_buildings()
    working = [b for b in production if b.spawn_toggle]
    idle = [b for b in production if not b.spawn_toggle]
    rank = {kind: i for i, kind in enumerate(preference)}
    idle.sort(key=lambda b: (rank.get(b.kind, len(rank)), b.id))
    if obs.resources < 3 and len(working) > 1:
        keep = max(working, key=lambda b: (b.spawn_progress, -b.id))
        return [actions.toggle_spawn(b.id, False) for b in working if b is not keep]
    if idle and (not working or obs.resources >= stock_per_building * (len(working) + 1)):
        return [actions.toggle_spawn(idle[0].id, True)]
    return []
