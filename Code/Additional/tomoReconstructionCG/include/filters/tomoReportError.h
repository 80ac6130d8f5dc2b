#ifndef tomoReportError_h
#define tomoReportError_h

#include <string>

class tomoObject;

// Shows, in a message box captioned "Information",
//
//   ERROR: In <file>, line <line>\n<class name> (<object address>): <message>\n\n
//
// then calls tomoObject::BreakOnError().  The class name is the object's own
// GetClassname().  Returns when the box has been dismissed.
void ReportError(const tomoObject* object, const char* file, int line, const std::string& message);

// The debug twin: shown only while the object's Debug flag is set, with
// "Debug: In " in place of "ERROR: In " and the class name given by the caller
// (a destructor names its own class, not the most derived one).  No break.
void ReportDebug(const tomoObject* object, const char* className, const char* file, int line,
                 const std::string& message);

#define tomoReportError(object, message) ReportError((object), __FILE__, __LINE__, (message))
#define tomoReportDebug(object, className, message) \
  ReportDebug((object), (className), __FILE__, __LINE__, (message))

#endif
