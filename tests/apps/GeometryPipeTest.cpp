// Geometry files that are pipes: a FIFO that no program writes into is an
// empty file and is refused at once by every geometry reader; a pipe that a
// writer feeds, as the shell's process substitution makes, is read whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "Error.h"
#include "GeometryFileText.h"
#include "RtkGeometryFile.h"
#include "ScanGeometry.h"
#include "TestFolder.h"
#include "ToolRun.h"

using namespace tomorecon;

namespace {

const std::string kSamples = TOMO_RTK_SAMPLES;

// The message of the Error `read` throws within `seconds`; a read that still
// blocks then is released by opening the FIFO for writing, and fails the test.
std::string RefusalWithin(const std::string& fifo, const std::function<void()>& read, double seconds) {
  auto done = std::async(std::launch::async, [&]() -> std::string {
    try {
      read();
      return "(read succeeded)";
    } catch (const Error& e) {
      return e.what();
    }
  });
  if (done.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << fifo << ": still blocked after " << seconds << " s";
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  return done.get();
}

TEST(GeometryPipe, FifoWithoutWriterIsRefusedByEveryReader) {
  TestFolder dir;
  const std::string xml = dir / "g.xml", json = dir / "g.json";
  ASSERT_EQ(::mkfifo(xml.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(json.c_str(), 0600), 0);
  const std::pair<std::string, std::function<void()>> readers[] = {
      {xml, [&] { RtkGeometryFile::Load(xml); }},
      {json, [&] { ScanGeometry::Load(json); }},
  };
  for (const auto& [fifo, read] : readers) {
    const std::string message = RefusalWithin(fifo, read, 10);
    EXPECT_NE(message.find(fifo + ": is a FIFO (named pipe) that no program writes into"), std::string::npos)
        << message;
  }
}

// What --geometry <(...) hands over: /dev/fd/N, a pipe already open with a
// writer that sends its text late and in pieces.
TEST(GeometryPipe, PipeWithWriterIsReadWhole) {
  const std::string json = ScanGeometry().ToJson();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t half = json.size() / 2;
    EXPECT_EQ(::write(ends[1], json.data(), half), static_cast<ssize_t>(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(::write(ends[1], json.data() + half, json.size() - half),
              static_cast<ssize_t>(json.size() - half));
    ::close(ends[1]);
  });
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  std::string text;
  EXPECT_NO_THROW(text = GeometryFileText::Read(path, 1 << 20, "a geometry file"));
  writer.join();
  ::close(ends[0]);
  EXPECT_EQ(text, json);
}

// A writer that holds the pipe open and sends nothing is given up on.
TEST(GeometryPipe, SilentWriterIsGivenUpOn) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string path = "/dev/fd/" + std::to_string(ends[0]);
  try {
    GeometryFileText::Read(path, 1 << 20, "a geometry file", 0.3);
    ADD_FAILURE() << "read succeeded";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("the pipe's writer sent nothing for 0.3 seconds"), std::string::npos)
        << e.what();
  }
  ::close(ends[0]);
  ::close(ends[1]);
}

// The program's commands, each under a time limit so that a hang fails.
TEST(GeometryPipe, CommandsRefuseAFifoAtOnce) {
  TestFolder dir;
  ASSERT_EQ(dir.Run(std::string(TOMORECON_BINARY) +
                    " phantom --beam cone --columns 16 --projections 8 -o p.mha > /dev/null"),
            0);
  ASSERT_EQ(dir.Run("mkfifo g.xml g.json"), 0);
  for (const std::string args :
       {"fdk p.mha --rtk-geometry g.xml --dimension 16 -o o.mha", "fdk p.mha --geometry g.json -o o.mha",
        "info g.xml", "phantom --beam cone --geometry g.json --columns 16 --projections 8 -o q.mha"}) {
    const ToolResult r = RunTool(dir, args, "timeout 20");
    EXPECT_NE(r.exitCode, 124) << args << ": timed out";
    ExpectOneLineFailure(r, "is a FIFO (named pipe) that no program writes into");
  }
}

}  // namespace
