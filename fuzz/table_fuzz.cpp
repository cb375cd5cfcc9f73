// libFuzzer target: the streaming reader of quorvane-csv and quorvane-plot.
// The first byte chooses the kind of table; the rest is the table's text,
// read under one fixed input.txt (the example site and date, beta 0 to 0.2
// by 0.1, N 0 to 0.2 by 0.1, SD 0 to 100 by 50).  A table is accepted
// exactly when it is the text the programs write for that input, which the
// target writes here with the core as the programs' loops do; every cell
// handed on lies within the grid and has its text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/inversion.hpp"
#include "model/model.hpp"
#include "support/captured_text.hpp"
#include "support/number_text.hpp"
#include "tables/table_reader.hpp"

namespace {

using tables::Kind;

model::Parameters Input() {
  model::Parameters P{};
  P.lat_deg = 46, P.lat_min = 3, P.lat_sec = 0, P.lon_deg = 14, P.lon_min = 30, P.lon_sec = 0;
  P.day = 21, P.month = 6, P.year = 2014, P.shape = 1;
  P.beta_min = 0, P.beta_max = 0.2, P.beta_step = 0.1;
  P.N_min = 0, P.N_max = 0.2, P.N_step = 0.1;
  P.SD_min = 0, P.SD_max = 100, P.SD_step = 50;
  return P;
}

void BetaRow(std::FILE* out, const model::Parameters& P, bool hours, const char* separator) {
  model::beta = P.beta_min;
  do {
    model::ComputeCell();
    support::PutFixed(out, hours ? model::X2 : model::X_per, 1, separator);
  } while (model::NextBeta(model::beta, P));
  std::fputc('\n', out);
}

std::string FineTable(const model::Parameters& P) {
  return support::CapturedText([&](std::FILE* calc) {
    model::CF = 0;
    do {
      support::PutFixed(calc, model::CF, 2, "\t");
      BetaRow(calc, P, false, "\t");
      model::CF = model::CF + 0.01;
    } while (model::CF <= 1);
  });
}

// The text the programs write for P as a table of `kind`.
std::string Expected(Kind kind, const model::Parameters& P) {
  model::P = P;
  model::ComputeSolarDay(P, model::S);
  if (kind == Kind::kFineTable) return FineTable(P);
  const int width = model::inversion::MatrixWidth(model::RoundedColumnCount(P));
  std::vector<double> M(static_cast<std::size_t>(model::inversion::kFineRows) * width + 1);
  if (kind == Kind::kInverse) {
    std::string fine = FineTable(P);
    std::FILE* calc1 = fmemopen(&fine[0], fine.size(), "r");
    if (!model::inversion::ReadFineTable(calc1, "calculations.txt", M.data(), width)) std::abort();
    std::fclose(calc1);
  }
  return support::CapturedText([&](std::FILE* out) {
    const auto variant = kind == Kind::kForwardPercentage ? model::ForwardPercentage
                         : kind == Kind::kForwardHours    ? model::ForwardHours
                                                          : model::InverseOutput;
    model::WriteReportHeader(out, variant, P, model::S);
    model::WriteHeadingRow(kind == Kind::kInverse ? model::InverseHeading : model::ForwardHeading,
                           out, nullptr, P, model::RoundedColumnCount(P));
    if (kind == Kind::kInverse) {
      double SD = P.SD_min;
      do {
        support::PutFixed(out, SD, 2, "\t    ");
        for (int j = 1; j < width; ++j)
          support::PutFixed(out, M[model::inversion::NearestRow(M.data(), width, j, SD) * width], 2,
                            "\t");
        std::fputc('\n', out);
        SD = SD + P.SD_step;
      } while (P.SD_max >= SD);
      return;
    }
    model::CF = P.N_min;
    do {
      support::PutFixed(out, model::CF, 2, "     ");
      BetaRow(out, P, kind == Kind::kForwardHours, " \t ");
      model::CF = model::CF + P.N_step;
    } while (P.N_max >= model::CF);
  });
}

// Checks what the reader hands on against the table it was given.
class Cells : public tables::CellVisitor {
 public:
  void Start(const tables::Table& t) override { table_ = &t; }
  void Visit(const tables::Cell& cell) override {
    if (table_ == nullptr || cell.row >= table_->rows || cell.column >= table_->columns ||
        cell.size == 0 || cell.size > support::kFixedTextSize || cell.text == nullptr)
      std::abort();
    ++count;
  }
  std::uint64_t count = 0;

 private:
  const tables::Table* table_ = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const model::Parameters P = Input();
  static const std::string expected[] = {
      Expected(Kind::kForwardPercentage, P), Expected(Kind::kForwardHours, P),
      Expected(Kind::kInverse, P), Expected(Kind::kFineTable, P)};
  const int k = data[0] % 4;
  std::vector<char> text(data + 1, data + size);
  text.push_back('\0');
  std::FILE* in = fmemopen(text.data(), size > 1 ? size - 1 : 1, "r");
  if (in == nullptr) return 0;
  if (size == 1) std::fgetc(in);  // an empty table
  tables::Table table;
  table.kind = static_cast<Kind>(k);
  table.shown = "table";
  table.input_name = "input.txt";
  Cells cells;
  const bool accepted = tables::ReadTableText(in, P, table, cells);
  std::fclose(in);
  const bool canonical = std::string(data + 1, data + size) == expected[k];
  if (accepted != canonical) std::abort();
  if (accepted && cells.count != table.rows * table.columns) std::abort();
  return 0;
}
