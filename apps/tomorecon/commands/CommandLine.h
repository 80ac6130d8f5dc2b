#pragma once

namespace tomorecon {

// The program: parses the command line, runs the chosen subcommand, and turns
// every failure into one line "tomorecon: <reason>" and a non-zero status.
class CommandLine {
 public:
  static int Main(int argc, char** argv);
};

}  // namespace tomorecon
