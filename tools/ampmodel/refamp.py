"""Reference amplifier: the sound the two built-in amplifier models learn.

This is the project's own valve-amplifier simulation. It is slow compared with
the neural models (it runs 8x oversampled with lookup tables), which is fine
because it only ever runs offline to make training targets.

Signal path of one channel, all at 8 x 48 kHz:

    input (1.0 full scale = 1 V at the jack)
      -> gain knob: pre-gain in dB, linear in the knob position
      -> per triode stage:
           cathode-bypass shelf   first-order low shelf: below the corner the
                                  unbypassed cathode resistor feeds back and
                                  lowers the stage gain
           Miller low-pass        grid stopper + source resistance against the
                                  Miller-multiplied grid-plate capacitance
           grid conduction        grid-to-cathode voltage soft-limited as it
                                  goes positive (grid current into the stopper)
           triode                 Koren's 12AX7 plate-current equation solved
                                  on the plate load line (B+, plate resistor,
                                  fixed cathode bias from the idle point);
                                  precomputed once as a lookup table
           coupling high-pass     coupling capacitor into the next grid leak
           divider                interstage attenuation
      -> push-pull output stage: phase splitter drives two class-AB halves,
         the difference is the output; supply sag lowers the headroom with a
         smoothed envelope of the output level
      -> output transformer band (high-pass and low-pass), wired so that the
         whole amplifier keeps the input's polarity
      -> level calibration to the input's level (see `level_table`)

The tone stack of the amplifier unit is NOT part of the reference: the engine
runs its own bass/middle/treble filters around the neural model.

Channel 1 is clean to crunch (two stages, full low end). Channel 2 is high gain
(three stages, tight interstage high-passes, smaller cathode bypass capacitors,
lower Miller corners, a darker output).
"""

import numpy as np
from scipy import signal

SR = 48000
OVERSAMPLE = 8


# --- 12AX7 after Koren's improved triode model --------------------------------------------
KOREN_12AX7 = dict(mu=100.0, ex=1.4, kg1=1060.0, kp=600.0, kvb=300.0)


def koren_plate_current(vgk, vpk, mu=100.0, ex=1.4, kg1=1060.0, kp=600.0, kvb=300.0):
    """Plate current in amperes for grid-cathode and plate-cathode voltages."""
    vpk = np.maximum(vpk, 1e-6)
    e1 = vpk / kp * np.logaddexp(0.0, kp * (1.0 / mu + vgk / np.sqrt(kvb + vpk * vpk)))
    return np.where(e1 > 0.0, 2.0 * np.power(np.maximum(e1, 0.0), ex) / kg1, 0.0)


def solve_load_line(vgk, b_plus, r_load):
    """Plate voltage on the load line vp = B+ - R_load * Ip(vgk, vp), by bisection.

    The residual is monotonic in vp, so 60 halvings give float64 precision."""
    vgk = np.asarray(vgk, dtype=np.float64)
    lo = np.zeros_like(vgk)
    hi = np.full_like(vgk, b_plus)
    for _ in range(60):
        mid = 0.5 * (lo + hi)
        resid = mid - b_plus + r_load * koren_plate_current(vgk, mid, **KOREN_12AX7)
        hi = np.where(resid > 0.0, mid, hi)
        lo = np.where(resid > 0.0, lo, mid)
    return 0.5 * (lo + hi)


def idle_cathode_voltage(b_plus, r_load, r_cathode):
    """Self-bias: Vk = Rk * Ip(-Vk, vp(-Vk)); bisection on Vk."""
    lo, hi = 0.0, 10.0
    for _ in range(60):
        vk = 0.5 * (lo + hi)
        vp = solve_load_line(np.array([-vk]), b_plus - vk, r_load)[0]
        ip = koren_plate_current(-vk, vp, **KOREN_12AX7)
        if r_cathode * ip > vk:
            lo = vk
        else:
            hi = vk
    return 0.5 * (lo + hi)


def grid_limit(vgk, knee=-0.25, span=0.55):
    """Grid conduction: above the knee the grid voltage bends smoothly towards
    knee + span (about +0.3 V), as the grid current loads the stopper."""
    over = np.maximum(vgk - knee, 0.0)
    return np.where(vgk > knee, knee + span * np.tanh(over / span), vgk)


class TriodeStage:
    """One common-cathode 12AX7 stage as a static table plus linear filters."""

    def __init__(self, fs, b_plus=250.0, r_load=100e3, r_cathode=1.5e3, c_cathode=22e-6,
                 miller_hz=16000.0, coupling_hz=8.0, divider=1.0, span=24.0):
        self.fs = fs
        self.vk = idle_cathode_voltage(b_plus, r_load, r_cathode)
        vp_idle = solve_load_line(np.array([-self.vk]), b_plus - self.vk, r_load)[0]
        self.grid = np.linspace(-span, span, 16001)
        vgk = grid_limit(self.grid - self.vk)
        vp = solve_load_line(vgk, b_plus - self.vk, r_load)
        self.table = vp - vp_idle           # AC plate swing, inverting
        # small-signal gain of the table at idle, for the cathode shelf depth
        i0 = np.searchsorted(self.grid, 0.0)
        mu_gain = abs(self.table[i0 + 1] - self.table[i0 - 1]) / (self.grid[i0 + 1] - self.grid[i0 - 1])
        gm = mu_gain / r_load
        # unbypassed cathode: gain drops by 1 / (1 + gm Rk) below the corner
        # where the bypass capacitor's reactance equals Rk / (1 + gm Rk)
        depth = 1.0 / (1.0 + gm * r_cathode)
        corner = (1.0 + gm * r_cathode) / (2 * np.pi * r_cathode * c_cathode)
        self.shelf = low_shelf(fs, corner, depth)
        self.miller = one_pole_lowpass(fs, miller_hz)
        self.coupling = one_pole_highpass(fs, coupling_hz)
        self.divider = divider

    def __call__(self, x):
        x = signal.lfilter(*self.shelf, x)
        x = signal.lfilter(*self.miller, x)
        x = np.interp(x, self.grid, self.table)
        x = signal.lfilter(*self.coupling, x)
        return x * self.divider


# --- first-order filters (bilinear transform with pre-warping) -------------------------------
def one_pole_lowpass(fs, fc):
    k = np.tan(np.pi * fc / fs)
    return np.array([k, k]) / (1 + k), np.array([1.0, (k - 1) / (k + 1)])


def one_pole_highpass(fs, fc):
    k = np.tan(np.pi * fc / fs)
    return np.array([1.0, -1.0]) / (1 + k), np.array([1.0, (k - 1) / (k + 1)])


def low_shelf(fs, fc, low_gain):
    """H(s) = (s + g wc) / (s + wc): gain g at DC, 1 at high frequencies.

    fc is the pole frequency; below it the response falls towards g."""
    k = np.tan(np.pi * fc / fs)
    b = np.array([1 + low_gain * k, low_gain * k - 1]) / (1 + k)
    a = np.array([1.0, (k - 1) / (k + 1)])
    return b, a


# --- output stage ----------------------------------------------------------------------------
def push_pull(s, headroom):
    """Class-AB pair: each half conducts a little at idle (softplus) and
    saturates (tanh); the transformer takes the difference."""
    def half(v):
        return np.tanh(np.logaddexp(0.0, 3.0 * (v + 0.25)) / 3.0)
    h0 = half(np.zeros(1))[0]
    return headroom * (half(s / headroom) - half(-s / headroom)) / (1.0 - h0 + 1e-12)


class OutputStage:
    def __init__(self, fs, drive, sag, sag_hz, low_hz, high_hz, high_order):
        self.fs = fs
        self.drive = drive
        self.sag = sag
        self.env_filter = one_pole_lowpass(fs, sag_hz)
        self.low = one_pole_highpass(fs, low_hz)
        self.high = signal.butter(high_order, high_hz, fs=fs)

    def __call__(self, x):
        s = x * self.drive
        # Supply sag: the current the pair draws (its output level, smoothed)
        # pulls B+ down, which lowers the headroom. Estimated from a first pass
        # without sag so the whole stage stays vectorised.
        y0 = push_pull(s, 1.0)
        env = signal.lfilter(*self.env_filter, np.abs(y0))
        headroom = 1.0 / (1.0 + self.sag * env)
        y = push_pull(s, headroom)
        y = signal.lfilter(*self.low, y)
        return signal.lfilter(*self.high, y)


# --- the two channels ------------------------------------------------------------------------
CHANNELS = {
    1: dict(
        pregain_db=(-16.0, 6.0),     # gain knob 0 .. 1
        stages=[
            dict(r_cathode=1.5e3, c_cathode=25e-6, miller_hz=18000.0, coupling_hz=10.0, divider=0.06),
            dict(r_cathode=1.5e3, c_cathode=25e-6, miller_hz=15000.0, coupling_hz=10.0, divider=0.025),
        ],
        output=dict(drive=1.0, sag=0.35, sag_hz=6.0, low_hz=45.0, high_hz=11000.0, high_order=1),
    ),
    2: dict(
        pregain_db=(-6.0, 18.0),
        stages=[
            dict(r_cathode=2.7e3, c_cathode=0.68e-6, miller_hz=12000.0, coupling_hz=160.0, divider=0.12),
            dict(r_cathode=1.8e3, c_cathode=1.0e-6, miller_hz=9000.0, coupling_hz=220.0, divider=0.05),
            dict(r_cathode=1.5e3, c_cathode=4.7e-6, miller_hz=7000.0, coupling_hz=60.0, divider=0.02),
        ],
        output=dict(drive=1.0, sag=0.5, sag_hz=5.0, low_hz=70.0, high_hz=6500.0, high_order=2),
    ),
}


class ReferenceAmp:
    def __init__(self, channel):
        cfg = CHANNELS[channel]
        self.channel = channel
        fs = SR * OVERSAMPLE
        self.pregain_db = cfg["pregain_db"]
        self.stages = [TriodeStage(fs, **st) for st in cfg["stages"]]
        self.output = OutputStage(fs, **cfg["output"])
        self._levels = None

    def raw(self, x, gain):
        """Amplifier output before level calibration, at 48 kHz."""
        lo, hi = self.pregain_db
        g = 10.0 ** ((lo + (hi - lo) * gain) / 20.0)
        u = signal.resample_poly(np.asarray(x, dtype=np.float64) * g, OVERSAMPLE, 1)
        for st in self.stages:
            u = st(u)
        # every triode stage inverts; the output transformer is wired so that
        # the amplifier as a whole keeps the input's polarity
        u = self.output(u if len(self.stages) % 2 == 0 else -u)
        return signal.resample_poly(u, 1, OVERSAMPLE)[: len(x)]

    def level_table(self):
        """Output gain per knob position (0, 0.05 .. 1) that brings the
        reference to the input's RMS level on a fixed calibration phrase, so
        the model's skip connection carries most of the signal."""
        if self._levels is None:
            from guitarsynth import calibration_phrase
            x = calibration_phrase()
            knobs = np.linspace(0.0, 1.0, 21)
            lv = []
            for k in knobs:
                y = self.raw(x, k)
                lv.append(20 * np.log10(np.sqrt(np.mean(x ** 2)) / np.sqrt(np.mean(y ** 2))))
            self._levels = (knobs, np.array(lv))
        return self._levels

    def __call__(self, x, gain):
        knobs, lv = self.level_table()
        return self.raw(x, gain) * 10.0 ** (np.interp(gain, knobs, lv) / 20.0)
