// quorvane-series [options] [FILE]: a daily series with the model's values
// appended to every row.  See quorvane-series(1).
#pragma once

namespace series {

// Runs the command on its arguments (argv[0] is the command's name):
// returns the exit status, 0 on success, 1 for bad input or a failed
// read or write (after one line on standard error), 2 for a wrong command
// line.  With -o OUT the output replaces OUT only when the run succeeds.
int RunSeriesCommand(int argc, char** argv);

}  // namespace series
