#ifndef tomoRampFilter_h
#define tomoRampFilter_h

// Frequency response of the discrete ramp (Ram-Lak) kernel of unit sample
// spacing, as magnitudes tapered with a Hamming window: response[0] is the zero
// frequency, response[n/2] the Nyquist bin and response[n - k] equals
// response[k].  n is a power of two (1 is allowed); the caller owns the n
// entries.  The geometry scale is the caller's.  Throws std::runtime_error when
// FFTW cannot plan the transform; a length below 1 leaves the array untouched.
void BuildRampFilter(float* response, int n);

// Smallest power of two not below count, found as the reconstruction bodies
// always have: from the binary exponent that frexp gives for count made single.
// Returns 0 for a count below 1 or a length that would not fit in an int.
int PowerOfTwoLength(int count);

// FFT length of a fan-beam row of `channels` channels: the smallest power of
// two strictly greater than the channel count.  0 if out of range.
int FanBeamFFTLength(int channels);

// FFT length of a cone-beam detector row of `columns` columns: the smallest
// power of two not below 2 * columns - 1, so that the zero-padded circular
// convolution equals the linear one.  0 if out of range.
int ConeBeamFFTLength(int columns);

#endif
