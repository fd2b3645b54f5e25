#pragma once
// Scale-invariant feature points of a 24-bit image: a difference-of-Gaussian
// scale space over three octaves (the first on the doubled image), extrema
// refined to sub-pixel positions, a 36-bin orientation histogram per
// feature and a 4 x 4 x 8 gradient-orientation descriptor.
//
// Use: SIFT_Create from a SIFTImage, SIFT_Compute once, read or match the
// keypoints (SIFT_Match), SIFT_Destroy. Runs on the caller's thread; an
// object is computed by one thread at a time, and a computed object holds
// only its keypoints.

#include "keypoint.h"

#include "StitchTypes.h"
#include "base/KernelForm.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Memory for the scale space's buffers: a large block is mapped in pages of
// 2 MiB where the system offers them (hundreds of megabytes touched once
// each cost a fault per 4 KiB page otherwise), a small one comes from the
// heap. Throws std::bad_alloc as new does.
void *AllocateScaleSpace(size_t nBytes);
void FreeScaleSpace(void *p, size_t nBytes);

// Leaves new elements uninitialised: every sample of the scale space is
// written before it is read, so clearing hundreds of megabytes first would
// only cost time.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U> &)
    {
    }
    T *allocate(size_t n) { return static_cast<T *>(AllocateScaleSpace(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { FreeScaleSpace(p, n * sizeof(T)); }
    template <typename U>
    void construct(U *p) noexcept
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};
using SIFTBuffer = std::vector<float, UninitialisedAllocator<float>>;

// Input record filled by the caller; the object copies what it needs.
struct SIFTImage {
    // 0: 24 bits per pixel, bytes blue, green, red. Other values are refused.
    int32_t format;
    int32_t width;
    int32_t height;
    // Bytes from one row to the next (at least 3 * width).
    int32_t stride;
    // Row 0 first in memory; row 0 of the feature image is the first row in
    // memory.
    const uint8_t *pixels;
};

// Scale-space parameters, set from the grey size by SetDefaults.
struct SIFTScaleSpaceParams {
    int32_t O = 0;    // number of octaves, 1 ... 3
    int32_t S = 0;    // levels per octave
    int32_t omin = 0; // index of the first octave (-1: the doubled image)
    int32_t omax = 0; // index of the last octave
    int32_t smin = 0; // first level index
    int32_t smax = 0; // last level index
    float sigma0 = 0.0f;
    float sigman = 0.0f; // nominal smoothing of the input; recorded only
};

class SIFTObject {
public:
    SIFTObject();
    ~SIFTObject();
    SIFTObject(const SIFTObject &) = delete;
    SIFTObject &operator=(const SIFTObject &) = delete;

    // Converts the image to grey values in 0 ... 1. Returns 0, -2 for a null
    // image, -3 for a refused format, a size of 0 or less, a stride shorter
    // than a row or missing pixels (the object then keeps no image).
    int SetImage(const SIFTImage *image);
    // The parameters for the current grey size.
    void SetDefaults();
    // Builds the scale space, detects, refines and orients the features and
    // describes them into `keypoints`. Progress runs from progressFrom to
    // progressTo through the object's callback; returns 0, or -1 when the
    // callback set the cancel flag (buffers released, keypoints made so far
    // kept). Without an image nothing is found.
    int Compute(int progressFrom, int progressTo);

    // Octave o = omin ... omax-1 of O sizes.
    int OctaveWidth(int o) const;
    int OctaveHeight(int o) const;

    // Grey image: width x height values, row-major; released once the scale
    // space is built.
    SIFTBuffer grey;
    int32_t width = 0;
    int32_t height = 0;
    SIFTScaleSpaceParams ssParam;
    // Per octave: smax - smin + 1 Gaussian levels, each of the octave's
    // size, consecutive. The difference of two neighbouring levels is taken
    // where it is read.
    std::vector<SIFTBuffer> octaves;
    // Gradient field (magnitude, angle) of one level of one octave; the
    // candidates come level by level.
    SIFTBuffer gradients;
    // Candidates of the current computation.
    std::vector<Keypoint> detected;
    // The result, owned.
    std::vector<Keypoint *> keypoints;
    void *user = nullptr;
    StitchProgressProc progress = nullptr;

private:
    void PrepareBuffers();
    void FreeBuffers();
    void BuildScaleSpace();
    void Detect();
    void Refine();
    // The gradient field of level s of octave o, unless it holds it.
    void ComputeGradients(int o, int s);
    // Orientations of candidate k; appends one keypoint per peak.
    void Orient(const Keypoint &k);
    void Describe(Keypoint *k) const;

    float *Level(int o, int s);

    bool Report(int percent);

    char m_cancel = 0;
    // The level whose gradient field `gradients` holds (none: INT_MIN).
    int m_nGradientOctave = 0;
    int m_nGradientLevel = 0;
};

// A new object for the image, or null for a null image. A refused image
// still gives an object, one without image that finds no keypoints.
SIFTObject *SIFT_Create(const SIFTImage *image);
// Stores user and progress in the object and computes it: 0 done, -1
// cancelled, -2 null object. The callback may be null.
int SIFT_Compute(SIFTObject *object, int progressFrom, int progressTo, void *user, StitchProgressProc progress);
// Frees the object with its keypoints and clears the pointer; a null
// pointer or a null object is ignored.
void SIFT_Destroy(SIFTObject **object);

// Scale-space building blocks, exposed for their own tests.

// The image of width x height samples doubled in both directions into dst
// (2 width x 2 height): each row doubled (s0, (s0+s1)/2, s1, ..., s_last,
// s_last), then each column of those rows likewise.
void UpsampleImage(float *dst, const float *src, int width, int height);
// Separable Gaussian of 11 taps (whatever sigma is), edges repeated: each
// row blurred along, then each column; scratch holds min(height, 11) rows
// of width floats. dst may be src. Both forms give the same bits.
void GaussianBlur(float *dst, float *scratch, const float *src, int width, int height, float sigma,
                  kernels::Form form = kernels::Best());
// Descriptor value (0 ... 1) to byte: 512 * value truncated, saturated at 255.
uint8_t QuantiseDescriptorValue(float value);
