#include "tomoFilter.h"
