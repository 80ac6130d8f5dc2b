#include "tomoBackProjection.h"
#include "tomoCBFDKReconCFGPU.h"
#include "tomoCTProjectionData.h"
#include "tomoFBFBPReconCFGPU.h"
#include "tomoFDKSpeedUsingGpu.h"
#include "tomoFbFbpSpeedUsingGpu.h"
#include "tomoProjectData.h"
#include "tomoVolume.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {
struct IdentityCase {
  const char* name;
  tomoObject* (*make)();
  int (*isTypeOf)(const char*);
  tomoObject* (*safeDownCast)(tomoObject*);
  // A base's name, a prefix of the own name, and a foreign class's name.
  const char* baseName;
  const char* prefix;
  const char* foreignName;
  tomoObject* (*makeForeign)();
};

std::ostream& operator<<(std::ostream& os, const IdentityCase& c) { return os << c.name; }

#define IDENTITY_CASE(cls, base, prefix, foreign)                                        \
  IdentityCase {                                                                         \
#cls, []() -> tomoObject* { return new cls; }, &cls::IsTypeOf,                         \
      [](tomoObject* o) -> tomoObject* { return cls::SafeDownCast(o); }, base, prefix,     \
      #foreign, []() -> tomoObject* { return new foreign; } \
  }

class tomoIdentity : public testing::TestWithParam<IdentityCase> {};
}  // namespace

TEST_P(tomoIdentity, NamesAndCasts) {
  const IdentityCase& c = GetParam();
  tomoObject* object = c.make();
  tomoObject* foreign = c.makeForeign();

  EXPECT_STREQ(object->GetClassname(), c.name);
  const std::vector<std::pair<std::string, int>> answers = {
      {c.name, 1},   {c.baseName, 1},    {"tomoObject", 1},
      {c.prefix, 0}, {c.foreignName, 0}, {std::string(c.name) + " ", 0},
      {"", 0},
  };
  for (const auto& [query, expected] : answers) {
    EXPECT_EQ(object->IsA(query.c_str()), expected) << "IsA(\"" << query << "\")";
    EXPECT_EQ(c.isTypeOf(query.c_str()), expected) << "IsTypeOf(\"" << query << "\")";
  }
  EXPECT_EQ(c.isTypeOf(nullptr), 0);

  EXPECT_EQ(c.safeDownCast(nullptr), nullptr);
  EXPECT_EQ(c.safeDownCast(object), object);
  EXPECT_EQ(c.safeDownCast(foreign), nullptr);

  // The filters' printing is empty.
  std::ostringstream printed;
  object->PrintSelf(printed);
  if (std::string(c.name).find("Gpu") != std::string::npos ||
      std::string(c.name).find("GPU") != std::string::npos) {
    EXPECT_TRUE(printed.str().empty()) << printed.str();
  }
  object->Delete();
  foreign->Delete();
}

INSTANTIATE_TEST_SUITE_P(
    IdentityClasses, tomoIdentity,
    testing::Values(
        IDENTITY_CASE(tomoFbFbpSpeedUsingGpu, "tomoProjectDataToVolumeFilter", "tomoFbFbpSpeed",
                      tomoFDKSpeedUsingGpu),
        IDENTITY_CASE(tomoFDKSpeedUsingGpu, "tomoRawDataToVolumeFilter", "tomoFDK", tomoFbFbpSpeedUsingGpu),
        IDENTITY_CASE(tomoFBFBPReconCFGPU, "tomoFanBeamReconFromCirle", "tomoFBFBPRecon",
                      tomoCBFDKReconCFGPU),
        IDENTITY_CASE(tomoCBFDKReconCFGPU, "tomoConeBeamReconFromHelix", "tomoCBFDKReconCF",
                      tomoFBFBPReconCFGPU),
        IDENTITY_CASE(tomoConeBeamReconFromHelix, "tomoCTReconstructionFilter", "tomoConeBeam",
                      tomoFanBeamReconFromCirle),
        IDENTITY_CASE(tomoProjectDataToVolumeFilter, "tomoProcessObject", "tomoProjectData",
                      tomoCTReconstructionFilter),
        IDENTITY_CASE(tomoCTReconstructionFilter, "tomoFilter", "tomoCT", tomoProjectDataToVolumeFilter),
        IDENTITY_CASE(tomoVolume, "tomoObject", "tomoVol", tomoProjectData),
        IDENTITY_CASE(tomoProjectData, "tomoObject", "tomoProject", tomoCTProjectionData),
        IDENTITY_CASE(tomoCTProjectionData, "tomoObject", "tomoCTProjection", tomoProjectData),
        IDENTITY_CASE(tomoBackProjection, "tomoObject", "tomoBack", tomoVolume)),
    [](const testing::TestParamInfo<IdentityCase>& info) { return std::string(info.param.name); });

// A base class's cast accepts the derived object; the derived class's cast
// refuses a mere base object.
TEST(tomoIdentityChain, CastsFollowTheClassChain) {
  tomoObject* filter = new tomoCBFDKReconCFGPU;
  tomoObject* base = new tomoConeBeamReconFromHelix;
  EXPECT_EQ(tomoConeBeamReconFromHelix::SafeDownCast(filter), filter);
  EXPECT_EQ(tomoCTReconstructionFilter::SafeDownCast(filter), filter);
  EXPECT_EQ(tomoProcessObject::SafeDownCast(filter), filter);
  EXPECT_EQ(tomoCBFDKReconCFGPU::SafeDownCast(base), nullptr);
  EXPECT_EQ(tomoFanBeamReconFromCirle::SafeDownCast(filter), nullptr);
  filter->Delete();
  base->Delete();
}
