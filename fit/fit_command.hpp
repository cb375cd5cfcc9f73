// quorvane-fit [options] [FILE]: the cloud shape and beta that fit a daily
// series of observed cloud cover and sunshine, per station and period.  See
// quorvane-fit(1).
#pragma once

namespace fit {

// Runs the command on its arguments (argv[0] is the command's name):
// returns the exit status, 0 on success, 1 for bad input or a failed read,
// write or drawing (after one line on standard error), 2 for a wrong
// command line.  With -o OUT the output replaces OUT only when the run
// succeeds; so do the pictures of --plot DIR.
int RunFitCommand(int argc, char** argv);

}  // namespace fit
