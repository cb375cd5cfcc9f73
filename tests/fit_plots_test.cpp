// quorvane-fit's pictures as gnuplot is given them (fit::DrawingOf): the
// panels named as people name the periods, the flags on the panel they
// concern, an RMSE of exactly 0 drawn like any other, and the report
// page's text made safe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calibration/fit_table.hpp"
#include "fit/plots.hpp"
#include "fit/report.hpp"
#include "support/refusal.hpp"

namespace {

// The drawing of the first station of `csv` (a series file), fitted by
// month at De Bilt.
fit::Drawing DrawingOfSeries(const std::string& csv, const std::string& range = "",
                             std::string* fits = nullptr) {
  char path[] = "/tmp/quorvane-fit-plots-XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, csv.data(), csv.size()), static_cast<ssize_t>(csv.size()));
  close(fd);
  calibration::FitRequest request;
  request.input.need_beta = request.input.need_shape = false;
  request.input.has_site = true;
  request.input.site = {52, 6, 0, 5, 11, 0};
  request.by = calibration::By::kMonth;
  request.keep_curves = true;
  // The programs' model alone where no beta of the range gives it a finite RMSE.
  if (!range.empty())
    request.lo = -5, request.hi = -3, request.shape = 1, request.diurnal_shape = false;
  fit::Drawing drawing;
  std::string table;
  std::vector<support::Refusal> notes;
  {
    support::RefusalsCaught caught(notes);
    EXPECT_TRUE(calibration::FitTable(path, request, table,
                                      [&](const calibration::Records&, std::size_t,
                                          const std::vector<calibration::PeriodFits>& periods) {
                                        drawing = fit::DrawingOf("", periods, request.by,
                                                                 request.lo, request.hi);
                                        return true;
                                      }));
  }
  unlink(path);
  if (fits != nullptr) *fits = table;
  return drawing;
}

std::string Script(const fit::Drawing& drawing) {
  EXPECT_EQ(drawing.files.back().first, "plot.gp");
  return drawing.files.back().second;
}

TEST(FitPictures, AnRmseOfZeroIsDrawnAndThePanelsAreNamedAsPeopleNameThem) {
  // Ten clear Januaries with all the sunshine: every shape and beta fits
  // exactly, RMSE 0.
  std::string csv = "date,cloud_oktas,sunshine_percent\n";
  for (int year = 2001; year <= 2010; ++year) csv += std::to_string(year) + "-01-15,0,100\n";
  const fit::Drawing drawing = DrawingOfSeries(csv);
  const std::string script = Script(drawing);
  EXPECT_EQ(script.find("no finite RMSE"), std::string::npos);
  EXPECT_NE(script.find("'January: n 10, best shape 1, beta "), std::string::npos);
  EXPECT_NE(script.find("RMSE 0 %'"), std::string::npos);
  EXPECT_NE(script.find("'February: no rows'"), std::string::npos);
  EXPECT_NE(script.find("'December: no rows'"), std::string::npos);
  EXPECT_EQ(script.find("period 1"), std::string::npos);
  // January's flags on the second line of its panels' titles; no other
  // panel has any.
  EXPECT_NE(script.find("RMSE 0 %'.\"\\n\".'flags: twin_1_2;flat;few_rows'\n"), std::string::npos);
  std::size_t flags = 0;
  for (std::size_t at = script.find("flags:"); at != std::string::npos;
       at = script.find("flags:", at + 1))
    ++flags;
  EXPECT_EQ(flags, 3U);  // observed, residuals, rmse
  // The curves: a line of the RMSE curve per shape of January.
  for (const char* shape : {"shape 1 (cuboidal), beta", "shape 2 (cylindrical), beta",
                            "shape 3 (semi-ellipsoidal), beta"})
    EXPECT_NE(script.find(shape), std::string::npos) << shape;
  std::vector<std::string> expected = {"observed.png", "residuals.png", "rmse.png", "beta.png"};
  EXPECT_EQ(drawing.pictures, expected);
}

TEST(FitPictures, TheBetaAxisSpansTheFittedBetasNotTheSearchedRange) {
  // January and July of two years, sunshine falling with the cover.
  std::string csv = "date,cloud_oktas,sunshine_percent\n";
  for (int year = 2001; year <= 2002; ++year)
    for (const char* month : {"01", "07"})
      for (int day = 1; day <= 28; day += 3) {
        const int oktas = (day + year) % 9;
        csv += std::to_string(year) + "-" + month + "-" + (day < 10 ? "0" : "") +
               std::to_string(day) + "," + std::to_string(oktas) + "," +
               std::to_string(95 - 11 * oktas + (day % 5)) + "\n";
      }
  std::string fits;
  const std::string script = Script(DrawingOfSeries(csv, "", &fits));
  // The fitted betas of both models, from the table.
  double low = 1e300, high = -1e300;
  for (const std::string model : {",cloud_shape,", ",diurnal_shape,"})
    for (std::size_t at = fits.find(model); at != std::string::npos; at = fits.find(model, at + 1)) {
      const std::size_t beta = fits.find(',', at + model.size()) + 1;  // after the shape
      if (fits[beta] == ',') continue;                                 // a month without rows
      const double value = std::strtod(fits.c_str() + beta, nullptr);
      low = std::min(low, value), high = std::max(high, value);
    }
  ASSERT_LT(low, high);
  const std::size_t picture = script.find("set output 'beta.png'");
  ASSERT_NE(picture, std::string::npos);
  const std::size_t range = script.find("set yrange [", picture);
  ASSERT_NE(range, std::string::npos);
  char* end = nullptr;
  const double bottom = std::strtod(script.c_str() + range + 12, &end);
  const double top = std::strtod(end + 1, nullptr);
  EXPECT_LE(bottom, low);
  EXPECT_GE(top, high);
  // A margin of a tenth of the span (0.05 at least) either side, not the
  // range of -2 to 10.
  EXPECT_NEAR(top - bottom, (high - low) + 2 * std::max(0.1 * (high - low), 0.05), 1e-9);
  // February to June and August to December have no rows: a word each.
  EXPECT_NE(script.find("set label 2 'no rows' at 2, graph 0.5"), std::string::npos);
  EXPECT_EQ(script.find("set label 1 'no rows' at 1,"), std::string::npos);
}

TEST(FitPictures, NoFiniteRmseIsSaidWhereThereIsNone) {
  // Overcast winter days, shape 1 at betas of a negative shape factor: the
  // model's sunshine of cover 1 is infinite at every beta.
  const fit::Drawing drawing =
      DrawingOfSeries("date,cloud_oktas,sunshine_hours\n2001-01-08,8,0\n2001-01-09,4,2\n", "-5:-3");
  EXPECT_NE(Script(drawing).find("set label 1 'no finite RMSE'"), std::string::npos);
}

TEST(FitReport, TextAndNamesAreMadeSafe) {
  EXPECT_EQ(fit::HtmlText("<b>A&\"'\x01z"), "&lt;b&gt;A&amp;&quot;&#39;&#xFFFD;z");
  EXPECT_EQ(fit::HtmlText("K\xc3\xb8"
                          "benhavn"),
            "K\xc3\xb8"
            "benhavn");
  EXPECT_EQ(fit::UrlPath("a b%#?\xc3\xb8_x-1.png"), "a%20b%25%23%3F%C3%B8_x-1.png");
  for (int i = 0; i < calibration::kFlagCount; ++i)
    EXPECT_GT(std::string(fit::FlagMeaning(i)).size(), 40U) << calibration::FlagName(i);
}

}  // namespace
