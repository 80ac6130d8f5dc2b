#include "CommandLine.h"

int main(int argc, char** argv) { return tomorecon::CommandLine::Main(argc, argv); }
