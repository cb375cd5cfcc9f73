// The core's messages and staged outputs as quorvane-fit uses them.  This
// header is the one place where fit/ names the core (common/) directly;
// the model's values come through the series library (model_values.cpp).
#pragma once

#include "files.hpp"

namespace fit {

// "<program>: <message>\n" on standard error; returns false.
using model::Fail;
using model::SetProgramName;

// Files written under a temporary name beside their final name and renamed
// over it only when the run has succeeded (at most model::kMaxStagedOutputs at a
// time); the temporary files are removed on failure and on SIGINT,
// SIGTERM, SIGHUP and SIGXFSZ.
using model::CommitOutputs;
using model::DiscardOutputs;
using model::OpenOutputs;
using model::Output;

}  // namespace fit
