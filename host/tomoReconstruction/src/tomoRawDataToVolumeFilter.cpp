#include "tomoRawDataToVolumeFilter.h"
