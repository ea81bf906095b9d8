#ifndef KELPIN_REPORT_SARIF_H_
#define KELPIN_REPORT_SARIF_H_

// --sarif: the review warnings of a run as a SARIF 2.1.0 log, the format that code-scanning
// services and editors read.

#include <string_view>
#include <vector>

#include "report/report.h"
#include "toolkit/path.h"
#include "toolkit/text.h"

// The URI of a file's path as a log names it. A relative path stays a relative reference, an
// absolute one becomes a "file" URI: "/home/a.bas" is "file:///home/a.bas"; on Windows "\" is
// a separator too, "C:\a.bas" is "file:///C:/a.bas", "\\server\share\a.bas" is
// "file://server/share/a.bas" ("\\?\" before either is dropped) and "\a.bas", rooted on the
// current drive, is "file:///a.bas". Every byte but a letter, a digit, "-", ".", "_", "~" and
// "/" is percent-encoded ("%20" for a space, one "%XX" for each byte of a non-ASCII name),
// except the ":" of a drive.
TextStr path_uri(std::string_view path, PathStyle style = kNativePathStyle);

// The log of a run of the program, its version as --version prints it: one run, one rule for
// each warning kind (in the order of kWarningKinds), one result for each warning of the files,
// in file order. Columns count bytes, which the texts map to the code points of the same value.
TextStr sarif_log(std::string_view program, std::string_view version,
                  const std::vector<FileFigures>& files);

#endif  // KELPIN_REPORT_SARIF_H_
