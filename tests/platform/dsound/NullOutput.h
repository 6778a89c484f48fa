// Every sound test runs on OpenAL Soft's null output: no sound card is touched.
#pragma once

#include <cstdlib>

namespace NullOutput {
inline const bool kSelected = (setenv("ALSOFT_DRIVERS", "null", 1), setenv("ALSOFT_LOGLEVEL", "0", 1), true);
}
