// What the commands that run the programs for many stations and days take
// besides the station list and the days (station_list.hpp, calendar.hpp): the
// template whose grids, year and shape serve every run, checked for the
// programs that run (--programs, read by support/options.hpp).
// quorvane-batch checks it here; a command computing the same runs in one
// process takes it with the same checks and messages.
#pragma once

#include <string>

#include "model/calendar.hpp"
#include "model/model.hpp"
#include "support/options.hpp"
#include "support/station_list.hpp"

namespace model::run_template {

// Positions of "input.txt" that a run takes from the template: the grids,
// year and shape (8 to 18).  Site and date (0 to 7) are the run's own.
constexpr int kFirstTemplatePosition = 8;

// The programs a batch runs in every folder.
using support::Programs;

// Reads the template at `path` as the programs read "input.txt" (19 numbers
// as "%lf" reads them; white space of any kind between them, CR LF line ends
// included; whatever follows the 19th number is never read), refusing
// anything but a regular file, and checks its grids as each program of
// `programs` checks them before it writes anything.  `command` is the
// caller's name, put before every message; it must live for the whole run.  Site and date
// (positions 0 to 7) are read but serve no run.  On the first problem writes
// one line to standard error and returns false: "<command>: <path>:
// position ..." for a value that cannot be read, "<command>: <path>:
// cover2sd: input.txt: beta grid (...): <reason>" for a grid that program
// would refuse in a folder of the batch.  The path is shown with control
// characters made visible.
bool ReadTemplate(const char* command, const std::string& path, const Programs& programs,
                  model::Parameters& P);

// The "input.txt" of one run: the station's six numbers as its line writes
// them, the day and month, and positions 8 to 18 of the template, each as
// the shortest text that reads back as the same double, one value a line.
// The programs read from it exactly the doubles of the station list and the
// template.
std::string RunInput(const support::stations::Station& station, model::calendar::Date date,
                     const model::Parameters& P);

}  // namespace model::run_template
