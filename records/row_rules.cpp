/*
 * Out-of-line rules of row_rules.hpp: the shape factor taken from model::CellOf at cover 0, and a
 * fine-table cover read back from the text CoverText writes.
 */
#include "records/row_rules.hpp"

#include "support/number_text.hpp"

namespace records {

double ShapeFactorOf(const model::RowDay& day, double shape, double cloud_beta) {
  return model::CellOf(day, shape, cloud_beta, 0).E;
}

double CoverValue(const model::FineColumn& fine, int row) {
  char text[model::kCoverTextSize];
  const std::size_t size = model::CoverText(fine, row, text);
  double value = 0;
  support::ReadNumber(text, size, value);
  return value;
}

}  // namespace records
