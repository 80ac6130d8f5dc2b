#include "LibraryMessages.h"

#include <cstdio>
#include <string>

#include "tomoMessageBox.h"

namespace tomorecon {

void LibraryMessages::Install() {
  tomoSetMessageBoxHandler([](const char* text, const char*) {
    std::string line;
    bool space = false;
    for (const char* p = text; *p; ++p) {
      const bool blank = *p == '\n' || *p == '\r' || *p == '\t' || *p == ' ';
      if (blank) {
        space = !line.empty();
        continue;
      }
      if (space) line += ' ';
      space = false;
      line += *p;
    }
    std::fprintf(stderr, "%s%s\n", Prefix(), line.c_str());
    std::fflush(stderr);
  });
}

}  // namespace tomorecon
