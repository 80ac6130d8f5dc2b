#include "tomoCBFDKReconCFGPU.h"
#include "tomoExecuteFrame.h"
#include "tomoFBFBPReconCFGPU.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoFbFbpSpeedUsingGpu.h"
#include "tomoReportCapture.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace {
// A fast-filter-shaped filter running the shared frame, whose typed body only
// records what it was called with.
class ProbeFilter : public tomoProjectDataToVolumeFilter {
  tomoTypeMacro(ProbeFilter, tomoProjectDataToVolumeFilter)

      public : tomoVolume* GetOutput() override {
    ++OutputRequests;
    return tomoProjectDataToVolumeFilter::GetOutput();
  }

  // What the body returns to the frame; a test sets it before Update to play success (zero or
  // more) or failure (negative).
  int BodyResult = 1;
  int OutputRequests = 0;
  // One entry per body call, so its size is also the number of calls.
  std::vector<std::type_index> BodyTypes;
  tomoProjectData* BodyInput = nullptr;
  tomoVolume* BodyOutput = nullptr;
  ProbeFilter* BodyFilter = nullptr;

 protected:
  bool Execute() override {
    return tomoExecuteFrame(
        this, GetInput(), [this] { return InputData->GetData(); },
        [](tomoProjectData* input) { return input->DataType; },
        [this](auto tag, tomoProjectData* input, tomoVolume* output) {
          return ReconstructTyped<typename decltype(tag)::type>(input, output, this);
        });
  }

 private:
  template <typename T>
  static int ReconstructTyped(tomoProjectData* input, tomoVolume* output, ProbeFilter* filter) {
    filter->BodyTypes.emplace_back(typeid(T));
    filter->BodyInput = input;
    filter->BodyOutput = output;
    filter->BodyFilter = filter;
    return filter->BodyResult;
  }
};

class tomoExecuteFrameTest : public tomoReportCapture {
 protected:
  void SetUp() override {
    tomoReportCapture::SetUp();
    Filter = new ProbeFilter;
    Input = new tomoProjectData;
    Input->SetDetector(2, 2, 1.0, 1.0);
    Input->ProjectionNum = 1;
    Input->SetData(Samples, 10, sizeof(Samples));
  }

  void TearDown() override {
    Input->Delete();
    Filter->Delete();
    tomoReportCapture::TearDown();
  }

  ProbeFilter* Filter = nullptr;
  tomoProjectData* Input = nullptr;
  double Samples[4] = {};
};

struct DispatchCase {
  int code;
  std::type_index type;
};

std::ostream& operator<<(std::ostream& os, const DispatchCase& c) { return os << "code " << c.code; }

class tomoExecuteFrameDispatch : public tomoExecuteFrameTest,
                                 public testing::WithParamInterface<DispatchCase> {};
}  // namespace

TEST_P(tomoExecuteFrameDispatch, CodeReachesTheInstantiationOfItsSampleType) {
  Input->DataType = GetParam().code;
  Filter->SetInput(Input);
  EXPECT_TRUE(Filter->Update());
  ASSERT_EQ(Filter->BodyTypes.size(), 1u);
  EXPECT_EQ(Filter->BodyTypes[0], GetParam().type);
  EXPECT_EQ(Filter->OutputRequests, 1);
  EXPECT_EQ(Filter->BodyInput, Input);
  EXPECT_EQ(Filter->BodyOutput, Filter->tomoProjectDataToVolumeFilter::GetOutput());
  EXPECT_EQ(Filter->BodyFilter, Filter);
  EXPECT_TRUE(Events.empty());
}

// 8 and 9 are 32-bit integers: the same instantiations as 6 and 7.
INSTANTIATE_TEST_SUITE_P(
    FrameCodes, tomoExecuteFrameDispatch,
    testing::Values(DispatchCase{2, typeid(std::int8_t)}, DispatchCase{3, typeid(std::uint8_t)},
                    DispatchCase{4, typeid(std::int16_t)}, DispatchCase{5, typeid(std::uint16_t)},
                    DispatchCase{6, typeid(std::int32_t)}, DispatchCase{7, typeid(std::uint32_t)},
                    DispatchCase{8, typeid(std::int32_t)}, DispatchCase{9, typeid(std::uint32_t)},
                    DispatchCase{10, typeid(float)}, DispatchCase{11, typeid(double)}));

namespace {
struct RefusalCase {
  const char* what;
  bool connectInput;
  bool withSamples;
  int code;
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) { return os << c.what; }

class tomoExecuteFrameRefusal : public tomoExecuteFrameTest,
                                public testing::WithParamInterface<RefusalCase> {};
}  // namespace

TEST_P(tomoExecuteFrameRefusal, ReportsOnceAndNeverAsksForTheOutput) {
  const RefusalCase& c = GetParam();
  Input->DataType = c.code;
  if (!c.withSamples) {
    Input->ReleaseData();
  }
  if (c.connectInput) {
    Filter->SetInput(Input);
  }
  EXPECT_FALSE(Filter->Update());
  EXPECT_TRUE(Filter->BodyTypes.empty());
  EXPECT_EQ(Filter->OutputRequests, 0);
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"box", "break"}));
  const std::string suffix = std::string("): ") + c.message + "\n\n";
  const std::string& text = Events[0].text;
  ASSERT_GE(text.size(), suffix.size());
  EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix) << text;
  EXPECT_NE(text.find("\nProbeFilter ("), std::string::npos) << text;
  EXPECT_EQ(Events[0].caption, "Information");
}

// Checked in this order: the input, its samples, the element type.  A missing
// input with an unknown type and no samples still gives only the first message.
INSTANTIATE_TEST_SUITE_P(FrameRefusals, tomoExecuteFrameRefusal,
                         testing::Values(RefusalCase{"no input", false, false, 99,
                                                     "sorry,your pProjectData are not right read"},
                                         RefusalCase{"no samples", true, false, 99, "Input data is NULL!"},
                                         RefusalCase{"code 0", true, true, 0, "Unknown data type"},
                                         RefusalCase{"code 1", true, true, 1, "Unknown data type"},
                                         RefusalCase{"code 12", true, true, 12, "Unknown data type"},
                                         RefusalCase{"code -1", true, true, -1, "Unknown data type"}));

namespace {
class tomoExecuteFrameResult : public tomoExecuteFrameTest,
                               public testing::WithParamInterface<std::pair<int, bool>> {};
}  // namespace

TEST_P(tomoExecuteFrameResult, NonNegativeBodyResultIsSuccessAndTheFrameAddsNoMessage) {
  Filter->BodyResult = GetParam().first;
  Filter->SetInput(Input);
  EXPECT_EQ(Filter->Update(), GetParam().second);
  EXPECT_TRUE(Events.empty());
  // The filter can be run again after either outcome.
  Filter->BodyResult = 1;
  EXPECT_TRUE(Filter->Update());
  EXPECT_EQ(Filter->BodyTypes.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(FrameResults, tomoExecuteFrameResult,
                         testing::Values(std::make_pair(0, true), std::make_pair(1, true),
                                         std::make_pair(7, true), std::make_pair(-1, false),
                                         std::make_pair(-1000, false)));

namespace {
// The line of the frame's own source that reports a missing input, found by
// reading that source.
int LineOfMessageInFrame(const std::string& message) {
  std::ifstream source(TOMO_FRAME_HEADER);
  std::string text;
  int number = 0;
  int found = 0;
  while (std::getline(source, text)) {
    ++number;
    if (text.find("\"" + message + "\"") != std::string::npos) {
      EXPECT_EQ(found, 0) << "the message appears once in the frame";
      found = number;
    }
  }
  return found;
}

struct FilterCase {
  const char* name;
  tomoObject* (*make)();
};

std::ostream& operator<<(std::ostream& os, const FilterCase& c) { return os << c.name; }

class tomoFilterNullInputReport : public tomoReportCapture, public testing::WithParamInterface<FilterCase> {};
}  // namespace

TEST_P(tomoFilterNullInputReport, IsTheThreeLineReportByteForByte) {
  tomoObject* filter = GetParam().make();
  const std::string message = "sorry,your pProjectData are not right read";
  const int line = LineOfMessageInFrame(message);
  ASSERT_GT(line, 0);
  std::ostringstream address;
  address << static_cast<const void*>(filter);

  EXPECT_FALSE(tomoProcessObject::SafeDownCast(filter)->Update());

  ASSERT_EQ(Kinds(), (std::vector<std::string>{"box", "break"}));
  EXPECT_EQ(Events[0].text, std::string("ERROR: In ") + TOMO_FRAME_HEADER + ", line " + std::to_string(line) +
                                "\n" + GetParam().name + " (" + address.str() + "): " + message + "\n\n");
  EXPECT_EQ(Events[0].caption, "Information");
  filter->Delete();
}

INSTANTIATE_TEST_SUITE_P(
    NullInputFilters, tomoFilterNullInputReport,
    testing::Values(
        FilterCase{"tomoFbFbpSpeedUsingGpu", []() -> tomoObject* { return new tomoFbFbpSpeedUsingGpu; }},
        FilterCase{"tomoFDKSpeedUsingGpu", []() -> tomoObject* { return new tomoFDKSpeedUsingGpu; }},
        FilterCase{"tomoFBFBPReconCFGPU", []() -> tomoObject* { return new tomoFBFBPReconCFGPU; }},
        FilterCase{"tomoCBFDKReconCFGPU", []() -> tomoObject* { return new tomoCBFDKReconCFGPU; }}),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

namespace {
class tomoCTFilterFrame : public tomoReportCapture {};
}  // namespace

// The CT filters read the type through the input's virtual GetDataType() and
// the samples through their host base's InputData.
TEST_F(tomoCTFilterFrame, EmptyInputAndUnknownTypeAreRefused) {
  auto* filter = new tomoCBFDKReconCFGPU;
  auto* input = new tomoCTProjectionData;
  input->SetFrameSize(2, 2, 1);
  filter->SetInput(input);
  EXPECT_FALSE(filter->Update());
  float samples[4] = {};
  input->SetData(samples, 12, sizeof(samples));
  EXPECT_FALSE(filter->Update());
  ASSERT_EQ(Kinds(), (std::vector<std::string>{"box", "break", "box", "break"}));
  EXPECT_NE(Events[0].text.find("tomoCBFDKReconCFGPU ("), std::string::npos);
  EXPECT_NE(Events[0].text.find("): Input data is NULL!\n\n"), std::string::npos);
  EXPECT_NE(Events[2].text.find("): Unknown data type\n\n"), std::string::npos);
  input->Delete();
  filter->Delete();
}
