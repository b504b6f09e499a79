"""The amplifier network exactly as the engine runs it, in torch and numpy.

Engine per sample: x limited to |x| <= 1 (training data never exceeds it), an
LSTM over (x, gain), a dense layer, the dense output plus x (skip), then a
30 Hz second-order high-pass (RBJ, Q 0.707) over the sum. The module names
`rec` and `lin` give the state_dict keys the model document carries.
"""

import numpy as np
import torch
from scipy import signal
from torch import nn

SR = 48000
HIDDEN = 20
HP_FIR_LEN = 4096


def engine_highpass(fs=SR):
    w0 = 2 * np.pi * 30.0 / fs
    alpha = np.sin(w0) * 0.5 / 0.707
    a0 = 1 + alpha
    b0 = (1 + np.cos(w0)) / 2 / a0
    b = np.array([b0, -2 * b0, b0])
    a = np.array([1.0, -2 * np.cos(w0) / a0, (1 - alpha) / a0])
    return b, a


def highpass_fir():
    imp = np.zeros(HP_FIR_LEN)
    imp[0] = 1.0
    return signal.lfilter(*engine_highpass(), imp)


class AmpNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.rec = nn.LSTM(2, HIDDEN, batch_first=True)
        self.lin = nn.Linear(HIDDEN, 1)
        with torch.no_grad():
            self.lin.weight.mul_(0.1)
            self.lin.bias.zero_()

    def forward(self, x, gain, state=None):
        """x: (B, T) samples, gain: (B,) knob values. Returns the dense
        layer's output (B, T) (without the skip) and the new state."""
        inp = torch.stack([x, gain[:, None].expand_as(x)], dim=-1)
        h, state = self.rec(inp, state)
        return self.lin(h)[..., 0], state


def run_full(model, x, gain, chunk=48000):
    """Engine-equivalent output for a whole signal at one knob value (numpy in,
    numpy out): dense + skip, then the exact 30 Hz biquad."""
    xs = torch.from_numpy(np.asarray(x, dtype=np.float32))[None, :]
    g = torch.tensor([float(gain)])
    outs = []
    state = None
    with torch.no_grad():
        for i in range(0, xs.shape[1], chunk):
            o, state = model(xs[:, i:i + chunk], g, state)
            outs.append(o[0].numpy())
    y = np.concatenate(outs).astype(np.float64) + np.asarray(x, dtype=np.float64)
    return signal.lfilter(*engine_highpass(), y)


def run_batch(model, x, gains, chunk=48000):
    """Same as run_full for several knob values at once (one batch row each)."""
    B = len(gains)
    xs = torch.from_numpy(np.asarray(x, dtype=np.float32))[None, :].expand(B, -1).contiguous()
    g = torch.tensor([float(v) for v in gains])
    outs = []
    state = None
    with torch.no_grad():
        for i in range(0, xs.shape[1], chunk):
            o, state = model(xs[:, i:i + chunk], g, state)
            outs.append(o.numpy())
    y = np.concatenate(outs, axis=1).astype(np.float64) + np.asarray(x, dtype=np.float64)[None, :]
    return signal.lfilter(*engine_highpass(), y, axis=1)


def preemph(x):
    x = np.asarray(x, dtype=np.float64)
    return np.concatenate([x[..., :1], x[..., 1:] - 0.85 * x[..., :-1]], axis=-1)


def esr(target, out, emphasis=False):
    t = np.asarray(target, dtype=np.float64)
    o = np.asarray(out, dtype=np.float64)
    if emphasis:
        t, o = preemph(t), preemph(o)
    return float(np.sum((t - o) ** 2) / max(np.sum(t ** 2), 1e-20))
