#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Error.h"
#include "StackFiles.h"

// Reading `path` must fail with an Error whose text contains `message`.
inline void ExpectReadRefused(const std::string& path, const std::optional<tomorecon::RawLayout>& raw,
                              const std::string& message) {
  try {
    tomorecon::StackFiles::Read(path, raw);
    ADD_FAILURE() << path << ": read succeeded";
  } catch (const tomorecon::Error& e) {
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
}
