"""Quillrow-RTS bot SDK: read the game's lines, see the match as objects, answer with actions.

A bot is a class with an ``on_tick`` method that returns a list of actions; ``run`` does the
talking. Standard library only.

    from quillrow import Bot, run, economy

    class Builder(Bot):
        def on_tick(self, obs):
            return economy.spawn_toggles(obs)

    if __name__ == "__main__":
        run(Builder())
"""

from . import actions, economy, scouting
from .bot import Bot, InitInfo, run
from .obs import (
    BuildingKind,
    GameResult,
    Observation,
    ObsBuilding,
    ObsResourceNode,
    ObsUnit,
    UnitType,
    Control,
    centroid,
    distance,
    nearest,
)

__all__ = [
    "Bot",
    "BuildingKind",
    "Control",
    "GameResult",
    "InitInfo",
    "ObsBuilding",
    "ObsResourceNode",
    "ObsUnit",
    "Observation",
    "UnitType",
    "actions",
    "scouting",
    "centroid",
    "distance",
    "economy",
    "nearest",
    "run",
]
