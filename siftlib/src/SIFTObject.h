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

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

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
    // Per octave: smax - smin + 1 Gaussian levels (octaves) and smax - smin
    // difference levels (dogs), each of the octave's size, consecutive.
    std::vector<SIFTBuffer> octaves;
    std::vector<SIFTBuffer> dogs;
    // Gradient field (magnitude, angle) of levels 0 ... 2 of one octave.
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
    void ComputeDifferences();
    void Detect();
    void Refine();
    void ComputeGradients(int o);
    // Orientations of candidate k; appends one keypoint per peak.
    void Orient(const Keypoint &k, int *pGradientOctave);
    void Describe(Keypoint *k) const;

    float *Level(int o, int s);
    float *Dog(int o, int s);
    const float *GradientLevel(int o, int s) const;

    bool Report(int percent);

    char m_cancel = 0;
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

// Doubles each of `height` rows of `width` samples (s0, (s0+s1)/2, s1, ...,
// s_last, s_last) and writes them transposed: output sample c of row r goes
// to dst[c * height + r]. Two passes give the doubled image upright.
void UpsampleRows(float *dst, const float *src, int width, int height);
// Separable Gaussian of 11 taps (whatever sigma is), edges repeated; the
// first pass writes transposed into scratch (width * height floats), the
// second transposes back into dst. dst may be src.
void GaussianBlur(float *dst, float *scratch, const float *src, int width, int height, float sigma);
// Descriptor value (0 ... 1) to byte: 512 * value truncated, saturated at 255.
uint8_t QuantiseDescriptorValue(float value);
