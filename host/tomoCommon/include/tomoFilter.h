#ifndef tomoFilter_h
#define tomoFilter_h

#include "tomoProcessObject.h"

// A process object that turns inputs into outputs.
class tomoFilter : public tomoProcessObject {
  tomoTypeMacro(tomoFilter, tomoProcessObject)

      public : tomoFilter() = default;

 protected:
  ~tomoFilter() override = default;
};

#endif
