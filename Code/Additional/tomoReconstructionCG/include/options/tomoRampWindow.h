#ifndef tomoRampWindow_h
#define tomoRampWindow_h

#include <string>

// Apodisation windows of the ramp filter.  Every window is a function of the
// frequency relative to the cut-off, x = f / (c f_Nyquist) in [0, 1], and the
// response is zero above the cut-off (x > 1):
//   Ram-Lak      1
//   Shepp-Logan  sin(pi x / 2) / (pi x / 2)
//   cosine       cos(pi x / 2)
//   Hamming      0.54 + 0.46 cos(pi x)
//   Hann         0.5 + 0.5 cos(pi x)
// Hamming at the cut-off 1 is the kernel BuildRampFilter builds.
enum class tomoRampWindow { RamLak, SheppLogan, Cosine, Hamming, Hann };

// The window's name as users write it: "ram-lak", "shepp-logan", "cosine",
// "hamming", "hann".
const char* tomoRampWindowName(tomoRampWindow window);

// Reads a window name (exactly one of the names above).  False, window
// untouched, for any other text.
bool tomoRampWindowFromName(const std::string& name, tomoRampWindow& window);

// The accepted names, for messages: "ram-lak, shepp-logan, cosine, hamming, hann".
std::string tomoRampWindowNames();

// Empty when cutoff lies in (0, 1], otherwise the reason.
std::string tomoCheckRampCutoff(double cutoff);

// Frequency response of the discrete ramp (Ram-Lak) kernel of unit sample
// spacing, reduced to magnitudes like BuildRampFilter's, times the window
// with the cut-off `cutoff` (a fraction of Nyquist, 0 < cutoff <= 1): bins
// i with 2 i > cutoff n are zero.  n >= 1, a power of two; the caller owns the
// n entries.  Throws std::invalid_argument for a cut-off outside (0, 1] and
// std::runtime_error when FFTW cannot plan the transform; a length below 1
// leaves the array untouched.
void BuildWindowedRampFilter(float* response, int n, tomoRampWindow window, double cutoff);

#endif
