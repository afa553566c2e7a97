// Whether the driver's error log is on for this process: while it is, the
// GL layers write what a program would otherwise have to ask for (a shader
// that did not compile, a program that did not link, with the compiler's
// log) to it through the context's warning service. Set once at process
// attach from the error-log level, read only afterwards.
#pragma once

namespace zticd {

extern bool gcDiagnosticsToLog;

}  // namespace zticd
