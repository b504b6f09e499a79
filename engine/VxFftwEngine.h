#pragma once

/*  The framework's FFT (juce::dsp::FFT, and with it the cabinet's convolution and the tuner) on
    FFTW's vectorised plans.

    The framework's own FFTW engine plans every transform as unaligned, which keeps FFTW from its
    SIMD code and costs about twice the time. This engine joins the framework's list of engines
    ahead of it and plans each size twice: once for 16-byte aligned data (what the framework's
    buffers hold) and once unaligned, choosing by the pointer at hand, so any caller stays correct.

    The real transforms, which the audio thread runs (the cabinet every block, the tuner every
    frame), go out of place into scratch space that each transform object makes when it is
    planned: that way libfftw3f allocates nothing while it executes them. The scratch space makes
    callers of one object take turns (a spin lock); no caller here shares one across threads.

    libfftw3f is opened at run time. Without it, or with TOLVEN_FFT=builtin in the environment (for
    comparisons), the framework's own FFT runs instead, with the same results up to float rounding.
*/
class VxFftwEngine
{
public:
    /** True when the framework's FFTs run on FFTW. */
    static bool isActive() noexcept;

    struct Transform;
};
