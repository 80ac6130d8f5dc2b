#ifndef tomoSampleConversion_h
#define tomoSampleConversion_h

// How an input sample of type T enters the arithmetic of a reconstruction.
// Every sample type but double is made single precision first (exact for 8-
// and 16-bit integers, rounded to nearest for 32-bit ones, unsigned values
// staying positive) and multiplied in single precision.  A double sample keeps
// its precision through the product: the weight is widened to double and only
// the product is rounded to single.

template <typename T>
inline float tomoWeightSample(T sample, float weight) {
  return static_cast<float>(sample) * weight;
}

template <>
inline float tomoWeightSample<double>(double sample, float weight) {
  return static_cast<float>(sample * static_cast<double>(weight));
}

// The sample as a single-precision value (rounded to nearest where needed).
template <typename T>
inline float tomoSampleToFloat(T sample) {
  return static_cast<float>(sample);
}

// The sample as a double: exact for every sample type.
template <typename T>
inline double tomoSampleToDouble(T sample) {
  return static_cast<double>(sample);
}

#endif
