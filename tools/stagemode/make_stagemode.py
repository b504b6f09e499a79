#!/usr/bin/env python3
"""Writes the built-in stage-mode document resources/data/StageMode.json.

LF line ends, two spaces of indentation per level, one member per line, `"key": value`: the same
layout the program writes (it turns the line ends into CR LF when it rewrites the file).
"""
import json
import os
import sys

ACTIONS = [
    ("next_scene", "PC 1"), ("prev_scene", "PC 2"),
    ("slot_1", "PC 3"), ("slot_2", "PC 4"), ("slot_3", "PC 5"),
    ("slot_4", "PC 6"), ("slot_5", "PC 7"), ("slot_6", "PC 8"),
    ("next_slot", "PC 9"), ("prev_slot", "PC 10"), ("tuner", "PC 11"),
    ("compressor", "PC 12"), ("overdrive", "PC 13"), ("amp_ch", "PC 14"),
    ("delay", "PC 15"), ("reverb", "PC 16"), ("chorus", "PC 17"),
    ("phaser", "PC 18"), ("dyn_control", "PC 19"), ("tap_tempo", "CC ON 64"),
]

FIRST_SCENE_PRESETS = ["Funky_Clean", "Dynamic_Overdrive", "Jazz_Clean",
                       "Hard_Rock_Rhythm", "Hard_Rock_Lead", "Modern_Metal"]


def build():
    doc = {
        "MIDI": {key: midi for key, midi in ACTIONS},
        "OSC": {key: "/" + key for key, _ in ACTIONS},
        "scenes": {},
    }
    for n in range(1, 65):
        scene = {"name": "SCENE %d" % n}
        for k in range(1, 7):
            scene["slot_%d_name" % k] = "SLOT %d" % k
            scene["slot_%d_preset" % k] = FIRST_SCENE_PRESETS[k - 1] if n == 1 else ""
        doc["scenes"]["scene_%d" % n] = scene
    return doc


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "data", "StageMode.json")
    text = json.dumps(build(), indent=2, separators=(",", ": "), ensure_ascii=False)
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
