#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TestFolder.h"

// Runs the tomorecon program in a folder and captures its output.
struct ToolResult {
  int exitCode = -1;
  std::string out, err;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// `env` is prepended to the command (e.g. "DISPLAY=:97").
inline ToolResult RunTool(const TestFolder& dir, const std::string& args, const std::string& env = "") {
  const std::string out = dir / ".stdout", err = dir / ".stderr";
  const std::string command = "cd '" + dir.Path() + "' && " + env + (env.empty() ? "" : " ") +
                              TOMORECON_BINARY + " " + args + " > '" + out + "' 2> '" + err + "'";
  const int status = std::system(command.c_str());
  ToolResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadText(out);
  r.err = ReadText(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

inline std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// How every failure must look: a non-zero status, nothing on standard output,
// one line "tomorecon: ..." on standard error that contains `message`.
inline void ExpectOneLineFailure(const ToolResult& r, const std::string& message) {
  EXPECT_NE(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(CountOf(r.err, "\n"), 1u) << r.err;
  EXPECT_EQ(r.err.rfind("tomorecon: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}
