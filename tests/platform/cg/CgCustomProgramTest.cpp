#include "GlTestSupport.h"
