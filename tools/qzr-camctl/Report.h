#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "Run.h"

// What the installer sees: progress on standard error (a bar on a terminal,
// a line per camera otherwise) and one result per camera on standard output.
namespace qzr::camctl {

std::unique_ptr<Progress> MakeProgress(std::ostream& out, bool terminal);

// Plain: "02 51 5A 00 00 07  applied  127.0.0.77" per camera, a message
// where there is one, what a check found would change (a field a line),
// then the counts. JSON: one object per line, with "changes" after a check.
void PrintResults(std::ostream& out, const std::vector<CameraResult>& results, bool json);

} // namespace qzr::camctl
