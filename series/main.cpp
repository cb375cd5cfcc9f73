// quorvane-series: the model's values for every row of a daily series.
#include "series/series_command.hpp"

int main(int argc, char** argv) { return series::RunSeriesCommand(argc, argv); }
