// The support library's messages and staged outputs as quorvane-fit uses
// them; the model's values come through model_values.cpp.
#pragma once

#include "files.hpp"

namespace fit {

// "<program>: <message>\n" on standard error; returns false.
using support::Fail;
using support::SetProgramName;

// Files written under a temporary name beside their final name and renamed
// over it only when the run has succeeded (at most support::kMaxStagedOutputs at a
// time); the temporary files are removed on failure and on SIGINT,
// SIGTERM, SIGHUP and SIGXFSZ.
using support::CommitOutputs;
using support::DiscardOutputs;
using support::OpenOutputs;
using support::Output;

}  // namespace fit
