"""The protocol loop: one JSON object per line on standard input and output.

Standard output belongs to the protocol. ``run`` points ``sys.stdout`` at standard error, so
``print`` in a bot shows up in the game's diagnostics instead of breaking the protocol.
"""

import json
import sys
import traceback
from dataclasses import dataclass
from typing import List, Optional, TextIO

from .obs import Observation


@dataclass
class InitInfo:
    player_id: int
    world_width: float
    world_height: float
    num_games: int


class Bot:
    """Override on_tick (and on_init if you need it)."""

    def on_init(self, init: InitInfo) -> None:
        pass

    def on_tick(self, obs: Observation) -> List[dict]:
        return []


def _write(out: TextIO, message: dict) -> None:
    out.write(json.dumps(message, separators=(",", ":"), allow_nan=False))
    out.write("\n")
    out.flush()


def _log(text: str) -> None:
    sys.stderr.write("[bot] " + text + "\n")
    sys.stderr.flush()


def run(bot: Bot, stdin: Optional[TextIO] = None, stdout: Optional[TextIO] = None) -> None:
    """Answers every line until the game closes the input. Never raises for a bad line or a
    failing on_tick: that step is answered with no actions and the bot plays on."""
    proto_in = stdin if stdin is not None else sys.stdin
    proto_out = stdout if stdout is not None else sys.stdout
    if stdout is None:
        sys.stdout = sys.stderr
    for line in proto_in:
        try:
            message = json.loads(line)
            kind = message.get("type")
            data = message.get("data")
        except (ValueError, AttributeError):
            _log("unreadable line from the game")
            _write(proto_out, {"type": "actions", "data": {"actions": []}})
            continue
        if kind == "init":
            try:
                bot.on_init(InitInfo(int(data["player_id"]), float(data["world_width"]),
                                     float(data["world_height"]), int(data.get("num_games", 1))))
            except Exception:
                _log("on_init failed:\n" + traceback.format_exc())
            _write(proto_out, {"type": "ready"})
            continue
        actions: List[dict] = []
        if kind == "tick":
            try:
                actions = list(bot.on_tick(Observation.from_json(data)) or [])
                json.dumps(actions, allow_nan=False)
            except Exception:
                _log("on_tick failed:\n" + traceback.format_exc())
                actions = []
        _write(proto_out, {"type": "actions", "data": {"actions": actions}})
