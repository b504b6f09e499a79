"""Write a checkpoint as the engine's amplifier model document.

    /usr/bin/python3 tools/ampmodel/export.py --ckpt tools/ampmodel/work/ch1/ckpt/best.pt \
        --out resources/data/TOLVEN_CH_1.json

The document is {"model_data": {...}, "state_dict": {...}}: a fixed header
describing the network and the six weight arrays under their torch names
(LSTM gate rows in torch's order input, forget, cell, output). Numbers are
written as the shortest text that reads back to the same float32.
Safe to run while the trainer is running: it only reads the checkpoint.
"""

import argparse
import os

import numpy as np
import torch

HEADER = [("model", "SimpleRNN"), ("input_size", 2), ("skip", 1), ("output_size", 1),
          ("unit_type", "LSTM"), ("num_layers", 1), ("hidden_size", 20), ("bias_fl", True)]
SHAPES = [("rec.weight_ih_l0", (80, 2)), ("rec.weight_hh_l0", (80, 20)), ("rec.bias_ih_l0", (80,)),
          ("rec.bias_hh_l0", (80,)), ("lin.weight", (1, 20)), ("lin.bias", (1,))]


def num(v):
    s = repr(float(np.float32(v)))
    r = np.format_float_positional(np.float32(v), unique=True, trim="-")
    t = np.format_float_scientific(np.float32(v), unique=True, trim="-")
    best = min((s, r, t), key=len)
    assert np.float32(float(best)) == np.float32(v)
    return best


def arr(a):
    if a.ndim == 1:
        return "[" + ", ".join(num(v) for v in a) + "]"
    return "[" + ", ".join(arr(row) for row in a) + "]"


def document(state_dict):
    head = ", ".join(f'"{k}": ' + ("true" if v is True else f'"{v}"' if isinstance(v, str) else str(v))
                     for k, v in HEADER)
    parts = []
    for name, shape in SHAPES:
        a = state_dict[name].detach().cpu().numpy().astype(np.float32)
        if a.shape != shape:
            raise ValueError(f"{name} has shape {a.shape}, expected {shape}")
        if not np.all(np.isfinite(a)):
            raise ValueError(f"{name} holds non-finite values")
        parts.append(f'"{name}": {arr(a)}')
    return '{"model_data": {' + head + '}, "state_dict": {' + ", ".join(parts) + "}}\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--ckpt", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    ck = torch.load(args.ckpt)
    text = document(ck["model"])
    tmp = args.out + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
    os.replace(tmp, args.out)
    print(f"{args.out}: {len(text)} bytes, step {ck.get('step')}, {ck.get('spent', 0) / 60:.1f} min, "
          f"val {ck.get('val', float('nan')):.5f}")


if __name__ == "__main__":
    main()
