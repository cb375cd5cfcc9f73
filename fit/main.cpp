// quorvane-fit: the cloud shape and beta that fit observed cover and sunshine.
#include "fit/fit_command.hpp"

int main(int argc, char** argv) { return fit::RunFitCommand(argc, argv); }
