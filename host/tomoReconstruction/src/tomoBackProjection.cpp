#include "tomoBackProjection.h"
