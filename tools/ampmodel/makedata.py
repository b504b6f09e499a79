"""Make the training, validation and held-out test sets of one channel.

    /usr/bin/python3 tools/ampmodel/makedata.py --channel 1 --out tools/ampmodel/work/ch1

Training: seed set 1 at knob positions 0, 0.2 .. 1.0. Validation (picks the
best checkpoint): seed set 2 at the same positions. Held-out test: seed set 3
at the unseen positions 0.1, 0.5 and 0.9. Each set is its plucked-string note
part followed by sweeps, noise bursts and silence.
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from guitarsynth import data_set  # noqa: E402
from refamp import ReferenceAmp  # noqa: E402

TRAIN_GAINS = [0.0, 0.2, 0.4, 0.6, 0.8, 1.0]
TEST_GAINS = [0.1, 0.5, 0.9]
SETS = {
    # name: (seed, note seconds, other seconds, gains)
    "train": (1, 150.0, 30.0, TRAIN_GAINS),
    "val": (2, 12.0, 3.0, TRAIN_GAINS),
    "test": (3, 40.0, 10.0, TEST_GAINS),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--channel", type=int, required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--scale", type=float, default=1.0, help="shorten every set (smoke runs)")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    amp = ReferenceAmp(args.channel)
    for name, (seed, notes, other, gains) in SETS.items():
        x, n_notes = data_set(seed, notes * args.scale, other * args.scale)
        ys = np.stack([amp(x, g) for g in gains]).astype(np.float32)
        np.savez(os.path.join(args.out, name + ".npz"), x=x.astype(np.float32), y=ys,
                 gains=np.array(gains, dtype=np.float32), n_notes=n_notes)
        print(name, len(x) / 48000.0, "s, peak", np.max(np.abs(x)), "target peak", np.max(np.abs(ys)), flush=True)


if __name__ == "__main__":
    main()
