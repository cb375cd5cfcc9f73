// Nearest-cover inversion of the fine table of sunshine percentages: the
// inverse program's own part of the core (library "inversion"), for sd2cover
// and for commands that give the cover sd2cover would give.
//
// Why sd2cover reads its fine table back from the file it wrote instead of
// keeping the percentages in memory: the inversion works on the percentages
// as written, with one decimal, which decides the nearest cover (SD 50
// between 50.1 and 49.9; runs of equal percentages), as the tables of every
// earlier version have it; and reading the file makes what is inverted
// exactly what the user finds in "calculations.txt".  FineColumn gives the
// same values without the file, for commands that write none.
#pragma once

#include <cstdio>

#include "model/model.hpp"

namespace model::inversion {

// Lines of the fine table: cloud cover 0.00 to 0.99 by 0.01 (the grid rule
// NextFineCover, model.hpp).
using model::kFineRows;

// MatrixWidth: the numbers per row of the read-back matrix, label included.
//   Given:    ncol  double  the column count read back from "ncol"
//   Returned: ncol + 1 truncated toward zero; 0 for an ncol below -1; -1
//             when it exceeds the range of an int (or is NaN)
int MatrixWidth(double ncol);

// ReadFineTable: reads the fine table back as it stands in the file.
//   Given:    calc1  FILE*        open for reading at its start
//             name   const char*  the table's name in messages
//             width  int          numbers per matrix row (MatrixWidth)
//   Returned: M      double*      kFineRows rows of `width` doubles, line by
//                                 line: row i is line i, column 0 its cover
//                                 label, columns 1 .. width - 1 its first
//                                 width - 1 cells, each read as "%lf" reads it
//             true on success
//   Prints, and returns false: "<name>: line 100: missing, the table ends
//   early", "<name>: line 101: more than 100 lines", "<name>: line 41: no
//   cover label", "<name>: cannot read: <reason>".
//   Notes: surplus cells of a line (rows longer than the heading: beta 0 to
//   1 by 0.005) are ignored; a cell the line lacks (beta 0 to 1 by 0.6), or
//   one that is no number, is NaN, which the search never chooses.
bool ReadFineTable(std::FILE* calc1, const char* name, double* M, int width);

// NearestRow: the row whose percentage in column j lies nearest to SD.
//   Given:    M      const double*  kFineRows rows of `width` doubles, column
//                                   0 the cover labels (as ReadFineTable or
//                                   FineColumn leave them)
//             width  int
//             j      int            the column, 1 .. width - 1
//             SD     double         the requested sunshine duration, percent
//   Returned: the row i whose M[i][j] is nearest; the cover found is its
//             label M[i][0], which sd2cover writes with "%1.2f"
//   Notes: the distance |SD - M[i][j]| keeps its 64-bit significand and is
//   compared strictly with the best distance so far as stored in double:
//   of equal distances the first row (the smallest cover) wins, except where
//   rounding the distance to double raised it (SD 30.1 against a run of 95.5:
//   the last row of the run).  A NaN is never chosen; a NaN in row 0 keeps
//   row 0.  Reads only its arguments: safe from several threads.
int NearestRow(const double* M, int width, int j, double SD);

// FineColumn: the fine table's column for one beta, as sd2cover writes it
// into "calculations.txt" and reads it back, without the file.
//   Given:    solar       SolarDay    the day (ComputeSolarDay)
//             terms       ShapeTerms  ShapeTermsOf(solar)
//             shape       double      1, 2, 3
//             cloud_beta  double      the beta of the column (the column j of
//                                     sd2cover's table has the beta of the
//                                     j-th cell of a fine-table line)
//   Given and returned:
//             cell        CellValues  as EvaluateCell takes it (E: the factor
//                                     an unknown shape keeps); returned as the
//                                     last cell (cover 0.99) left it
//   Returned: M           double[2 kFineRows]  kFineRows rows of width 2: row
//                                     i the cover label of line i and its
//                                     percentage, each as "%1.2f" and
//                                     "%1.1f" write it and "%lf" reads it back
//   Notes: with M, NearestRow(M, 2, 1, SD) and M[2 NearestRow(...)] give the
//   cover that sd2cover writes for SD in that column.  The covers follow the
//   fine grid (kFineCoverFirst, NextFineCover); the percentages are
//   EvaluateCell's X_per rounded to one decimal, as the inversion reads them
//   (a NaN of a polar night as NaN).  Reads and writes only its arguments.
void FineColumn(const model::SolarDay& solar, const model::ShapeTerms& terms, double shape,
                double cloud_beta, model::CellValues& cell, double* M);

// FineColumnFast: FineColumn, the same doubles to the bit, with most
// percentages decided from the shape factor and a logarithm per cover
// instead of the power and Simpson's sum.
//   Given:    solar, terms, shape, cloud_beta  as FineColumn
//   Given and returned:
//             cell  CellValues  as FineColumn: returned as the cell of cover
//                               0.99 leaves it
//   Returned: M     double[2 kFineRows]  as FineColumn
//             the number of rows whose percentage was computed whole, by
//             EvaluateCell as FineColumn computes it (1 to kFineRows)
//   Notes:
//   1. The cell of the last cover is computed whole, for the shape factor E
//      of the column; every other row's one-decimal text is that of 100 F'
//      with F' = exp(E log(1 - cover)) wherever the error of that shortcut
//      provably cannot reach a half tenth, and computed whole otherwise
//      (next to a half tenth, a text of 0.0, an E that is not a number or
//      gives more than about a million percent, a day length of 0 or not a
//      number).  The argument is in inversion.cpp.
//   2. Keeps one table of the fine grid's covers, labels and logarithms,
//      formed on the first call (safely from several threads) and never
//      changed.  Reads and writes only its arguments otherwise.
int FineColumnFast(const model::SolarDay& solar, const model::ShapeTerms& terms, double shape,
                   double cloud_beta, model::CellValues& cell, double* M);

// FineCover, FineLabel: the cover of fine-table line `row` (0 .. kFineRows -
// 1) as the fine grid's rule accumulates it (kFineCoverFirst, NextFineCover),
// and its label as the inversion reads it back ("%1.2f" written, "%lf"
// read): the values FineColumn gives its rows.  From the table that
// FineColumnFast keeps.
double FineCover(int row);
double FineLabel(int row);

// FinePercent: a percentage as the fine table holds it for the inversion:
// written with "%1.1f" and read back as "%lf" reads it (a NaN as NaN), as
// FineColumn gives it.
double FinePercent(double X_per);

}  // namespace model::inversion
