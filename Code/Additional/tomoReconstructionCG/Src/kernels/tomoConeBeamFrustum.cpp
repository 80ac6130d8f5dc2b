#include "tomoConeBeamFrustum.h"

void tomoConeBeamFrustum(float a, float b, float c, float d, float e, float frustum[16], float& orthoDepth) {
  orthoDepth = 2.0f * c;
  // The centre offsets: quotients in single, the half added in double; the
  // products with c are taken from the unrounded sums.
  const double p = static_cast<double>(a / d) + 0.5;
  const double q = static_cast<double>(b / e) + 0.5;

  frustum[0] = static_cast<float>(p);
  frustum[1] = static_cast<float>(q);
  frustum[2] = 0.0f;
  frustum[3] = 1.0f;

  frustum[4] = -(c / d);
  frustum[5] = 0.0f;
  frustum[6] = 0.0f;
  frustum[7] = 0.0f;

  frustum[8] = 0.0f;
  frustum[9] = c / e;
  frustum[10] = 1.0f;
  frustum[11] = 0.0f;

  frustum[12] = static_cast<float>(static_cast<double>(c) * p);
  frustum[13] = static_cast<float>(static_cast<double>(c) * q);
  frustum[14] = 0.0f;
  frustum[15] = c;
}
