#include "tomoReportError.h"

#include "tomoMessageBox.h"
#include "tomoObject.h"

#include <sstream>

namespace {
const char* const ReportCaption = "Information";

std::string ComposeReport(const char* kind, const tomoObject* object, const char* className, const char* file,
                          int line, const std::string& message) {
  std::ostringstream text;
  text << kind << (file != nullptr ? file : "") << ", line " << line << "\n"
       << (className != nullptr ? className : "") << " (" << static_cast<const void*>(object)
       << "): " << message << "\n\n";
  return text.str();
}
}  // namespace

void ReportError(const tomoObject* object, const char* file, int line, const std::string& message) {
  const char* className = object != nullptr ? object->GetClassname() : "";
  const std::string text = ComposeReport("ERROR: In ", object, className, file, line, message);
  tomoShowMessageBox(text.c_str(), ReportCaption);
  tomoObject::BreakOnError();
}

void ReportDebug(const tomoObject* object, const char* className, const char* file, int line,
                 const std::string& message) {
  if (object == nullptr || object->Debug == 0) {
    return;
  }
  const std::string text = ComposeReport("Debug: In ", object, className, file, line, message);
  tomoShowMessageBox(text.c_str(), ReportCaption);
}
