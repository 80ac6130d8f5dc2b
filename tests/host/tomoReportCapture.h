#ifndef tomoReportCapture_h
#define tomoReportCapture_h

#include "tomoMessageBox.h"
#include "tomoObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records every message box and every break, in the order they happen, and
// puts the previous handler and hook back afterwards.
class tomoReportCapture : public testing::Test {
 protected:
  struct Event {
    std::string kind;  // "box" or "break"
    std::string text;
    std::string caption;
  };

  void SetUp() override {
    SavedHandler = tomoSetMessageBoxHandler([this](const char* text, const char* caption) {
      Events.push_back({"box", text, caption});
    });
    SavedHook = tomoObject::SetBreakOnErrorHook([this] { Events.push_back({"break", "", ""}); });
  }

  void TearDown() override {
    tomoSetMessageBoxHandler(SavedHandler);
    tomoObject::SetBreakOnErrorHook(SavedHook);
  }

  std::vector<std::string> Kinds() const {
    std::vector<std::string> kinds;
    for (const Event& e : Events) {
      kinds.push_back(e.kind);
    }
    return kinds;
  }

  std::vector<Event> Events;

 private:
  tomoMessageBoxHandler SavedHandler;
  std::function<void()> SavedHook;
};

#endif
