// The framework's dsp module is compiled in this file rather than on its own: the interface its FFT
// engines implement is defined only inside the module's source, so an engine of ours must be
// compiled after it, in the same translation unit. The module demands to come before any other
// header.
#include <juce_dsp/juce_dsp.cpp>

#include "VxFftwEngine.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// libfftw3f, opened once for the whole process and kept open: plans point into its code.
struct FftwLibrary
{
    juce::DynamicLibrary library;
    decltype (&fftwf_plan_dft_1d) planComplex = nullptr;
    decltype (&fftwf_plan_dft_r2c_1d) planForward = nullptr;
    decltype (&fftwf_plan_dft_c2r_1d) planInverse = nullptr;
    decltype (&fftwf_destroy_plan) destroyPlan = nullptr;
    decltype (&fftwf_execute_dft) executeComplex = nullptr;
    decltype (&fftwf_execute_dft_r2c) executeForward = nullptr;
    decltype (&fftwf_execute_dft_c2r) executeInverse = nullptr;
    decltype (&fftwf_alignment_of) alignmentOf = nullptr;
    decltype (&fftwf_malloc) allocate = nullptr;
    decltype (&fftwf_free) release = nullptr;
    bool loaded = false;

    // FFTW's planner keeps global tables: plans are made and destroyed one at a time.
    std::mutex planner;

    FftwLibrary()
    {
        if (const char* choice = std::getenv ("TOLVEN_FFT"); choice != nullptr && std::strcmp (choice, "builtin") == 0)
            return;

        if (! library.open ("libfftw3f.so.3") && ! library.open ("libfftw3f.so"))
            return;

        loaded = find (planComplex, "fftwf_plan_dft_1d") && find (planForward, "fftwf_plan_dft_r2c_1d")
                 && find (planInverse, "fftwf_plan_dft_c2r_1d") && find (destroyPlan, "fftwf_destroy_plan")
                 && find (executeComplex, "fftwf_execute_dft") && find (executeForward, "fftwf_execute_dft_r2c")
                 && find (executeInverse, "fftwf_execute_dft_c2r") && find (alignmentOf, "fftwf_alignment_of")
                 && find (allocate, "fftwf_malloc") && find (release, "fftwf_free");
    }

    template <typename Function>
    bool find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (library.getFunction (name));
        return function != nullptr;
    }

    static FftwLibrary& get()
    {
        static FftwLibrary instance;
        return instance;
    }
};
} // namespace

//==============================================================================
struct VxFftwEngine::Transform : public juce::dsp::FFT::Instance
{
    // Ahead of the framework's own FFT, which is the fallback without libfftw3f.
    static constexpr int priority = 20;

    static Transform* create (int order)
    {
        auto& fftw = FftwLibrary::get();
        if (! fftw.loaded || order < 1 || order > 24)
            return nullptr;

        auto transform = std::make_unique<Transform> (fftw, order);
        return transform->complete() ? transform.release() : nullptr;
    }

    Transform (FftwLibrary& library, int order) : fftw (library), size (1 << order)
    {
        std::lock_guard<std::mutex> lock (fftw.planner);

        // The real transforms run out of place, between the caller's array and this scratch space.
        // In place, FFTW's plans for these sizes copy through buffers that libfftw3f allocates and
        // frees inside every execution (aligned inverse transforms of 128 and 512 samples and up;
        // unaligned data in both directions from 256 up), which an audio thread must not do. Out of
        // place, no plan of a size that the convolution or the tuner uses allocates, and the plans
        // are faster besides. It holds a transform's output: n/2 + 1 bins forward, n samples back.
        scratch = static_cast<float*> (fftw.allocate (sizeof (float) * (size_t) (size + 2)));

        // Planning may write to its arrays; these are the planner's own. fftwf_malloc aligns them
        // the way FFTW's vector code wants, so the aligned plans may use it.
        auto* first = static_cast<fftwf_complex*> (fftw.allocate (sizeof (fftwf_complex) * (size_t) size));
        auto* second = static_cast<fftwf_complex*> (fftw.allocate (sizeof (fftwf_complex) * (size_t) size));
        if (scratch != nullptr && first != nullptr && second != nullptr)
        {
            auto* real = reinterpret_cast<float*> (first);
            auto* bins = reinterpret_cast<fftwf_complex*> (scratch);
            for (int aligned = 0; aligned < 2; ++aligned)
            {
                const unsigned flags = FFTW_ESTIMATE | (aligned != 0 ? 0u : (unsigned) FFTW_UNALIGNED);
                forward[aligned] = fftw.planForward (size, real, bins, flags);
                inverse[aligned] = fftw.planInverse (size, first, scratch, flags);
            }
            // Complex transforms serve no hot path here; one unaligned pair covers every caller.
            complexForward = fftw.planComplex (size, first, second, FFTW_FORWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
            complexInverse = fftw.planComplex (size, first, second, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_UNALIGNED);
        }
        fftw.release (first);
        fftw.release (second);
    }

    ~Transform() override
    {
        std::lock_guard<std::mutex> lock (fftw.planner);
        for (auto* plan : { forward[0], forward[1], inverse[0], inverse[1], complexForward, complexInverse })
            if (plan != nullptr)
                fftw.destroyPlan (plan);
        fftw.release (scratch);
    }

    bool complete() const noexcept
    {
        return forward[0] != nullptr && forward[1] != nullptr && inverse[0] != nullptr && inverse[1] != nullptr
               && complexForward != nullptr && complexInverse != nullptr;
    }

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool isInverse) const noexcept override
    {
        // FFTW reads the input of an out-of-place plan without writing it.
        auto* in = reinterpret_cast<fftwf_complex*> (const_cast<juce::dsp::Complex<float>*> (input));
        auto* out = reinterpret_cast<fftwf_complex*> (output);
        if (! isInverse)
        {
            fftw.executeComplex (complexForward, in, out);
            return;
        }
        fftw.executeComplex (complexInverse, in, out);
        juce::FloatVectorOperations::multiply (reinterpret_cast<float*> (output), 1.0f / (float) size, 2 * size);
    }

    void performRealOnlyForwardTransform (float* data, bool ignoreNegativeFrequencies) const noexcept override
    {
        {
            const juce::SpinLock::ScopedLockType holdScratch (scratchLock);
            fftw.executeForward (forward[isAligned (data)], data, reinterpret_cast<fftwf_complex*> (scratch));
            juce::FloatVectorOperations::copy (data, scratch, size + 2);
        }

        if (ignoreNegativeFrequencies)
            return;

        // The upper half mirrors the lower one, as the framework's real transforms fill it.
        auto* bins = reinterpret_cast<juce::dsp::Complex<float>*> (data);
        for (int i = size / 2 + 1; i < size; ++i)
            bins[i] = std::conj (bins[size - i]);
    }

    void performRealOnlyInverseTransform (float* data) const noexcept override
    {
        // A complex-to-real plan may overwrite its input: here the caller's spectrum, which the
        // samples replace anyway.
        const juce::SpinLock::ScopedLockType holdScratch (scratchLock);
        fftw.executeInverse (inverse[isAligned (data)], reinterpret_cast<fftwf_complex*> (data), scratch);
        juce::FloatVectorOperations::multiply (data, scratch, 1.0f / (float) size, size);
    }

    int isAligned (const float* data) const noexcept { return fftw.alignmentOf (const_cast<float*> (data)) == 0 ? 1 : 0; }

    FftwLibrary& fftw;
    const int size;
    // Index 1: planned for aligned data; 0: for any. The scratch space is always aligned.
    fftwf_plan forward[2] {};
    fftwf_plan inverse[2] {};
    fftwf_plan complexForward = nullptr, complexInverse = nullptr;
    float* scratch = nullptr;
    // One FFT object may be called from several threads at once, which the scratch space cannot
    // serve; the framework's own engine serialises such callers with a spin lock as well. No caller
    // here shares one (every convolution engine and the tuner own theirs), so the lock is never
    // contended, and uncontended it is one atomic exchange: no wait, no allocation, no system call.
    juce::SpinLock scratchLock;
};

namespace
{
const juce::dsp::FFT::EngineImpl<VxFftwEngine::Transform> fftwEngine;
}

bool VxFftwEngine::isActive() noexcept
{
    return FftwLibrary::get().loaded;
}
