\name{fit}
\alias{fit}
\title{The Cloud Shape and Beta that Fit a Station's Observations}
\description{
  Calibrates the model on observed cloud cover and sunshine: for each
  station, each period and each cloud shape, the beta within
  \code{beta_range} that minimises the root-mean-square difference between
  the model's sunshine and the observed one, both in percent of the model's
  day length, with the error figures: the table \command{quorvane-fit}
  writes, as a data frame.
}
\usage{
fit(frame, site = NULL, stations = NULL, by = NULL, shapes = 1:3,
    beta_range = c(-2, 10))
}
\arguments{
  \item{frame}{a data frame with the columns \command{quorvane-fit} reads:
    \code{date} (\code{Date} or \code{"YYYY-MM-DD"}), a cloud cover
    (\code{cloud_cover}, a fraction; \code{cloud_oktas}; or
    \code{cloud_percent}) and a sunshine duration (\code{sunshine_hours},
    \code{sunshine_minutes} or \code{sunshine_percent} of the day length),
    and, for more than one station, \code{station}; or \code{latitude} and
    \code{longitude} columns in decimal degrees for the site of each row.
    \code{NA} is a missing observation; other columns are ignored.}
  \item{site}{the site of every row: six numbers, latitude degrees,
    minutes, seconds and longitude degrees, minutes, seconds, as a numeric
    vector or one text (\code{"54 0 0 9 0 0"}); the sign of the degrees is
    the hemisphere's, \code{-0} south or west (\code{c(-0, 30, 0, ...)} is
    half a degree south, as \code{c(0, -30, 0, ...)} is).  Minutes and
    seconds lie from 0 to below 60 (negative only with degrees 0), the
    latitude within 90 degrees, the longitude within 360.}
  \item{stations}{for a \code{station} column: a station list file (one
    station a line, its name and six numbers), or a data frame of the name
    and the six numbers (or of the six numbers, named by its row names);
    each site as \code{site} takes it.}
  \item{by}{\code{NULL} for the whole record, \code{"month"} or
    \code{"season"} (DJF, MAM, JJA, SON) for a fit per period.}
  \item{shapes}{\code{1:3} for every shape, or one shape: 1 cuboidal, 2
    cylindrical, 3 semi-ellipsoidal, or its name (\code{"cylindrical"}).}
  \item{beta_range}{the betas searched, \code{c(MIN, MAX)}, MIN below MAX.}
}
\details{
  Rows with a missing observation, in a polar night, with a cover outside 0
  to 1 or with a negative sunshine are left out (a warning counts them).
  The search finds the global minimum of the RMSE on a grid of 10 001 betas
  and refines it; a beta at an end of the range gets a warning.  The
  model's values at the reported beta are the very doubles
  \code{\link{sunshine_percent}} gives for the rows.
}
\value{
  A data frame with the columns of \command{quorvane-fit}'s table, named
  by its header line (\code{station}, \code{period}, \code{model},
  \code{shape}, \code{beta}, \code{exponent}, \code{k}, \code{a},
  \code{b}, \code{n}, \code{rmse_percent}, \code{mbe_percent},
  \code{mae_percent}, \code{r2}, \code{loyo_rmse_percent},
  \code{skill_percent}, \code{best}, \code{flags}, and the columns later
  versions add), a row per station, period and model: each cloud shape
  (\code{model} \code{"cloud_shape"}), then the baselines in the cover N
  alone \code{"one_minus_n"} (100 (1 - N)), \code{"power"} (100 (1 - N)^k)
  and \code{"linear"} (a + b N).  \code{station}, \code{period},
  \code{model} and \code{flags} as text (\code{flags} the flags joined by
  \code{";"}, \code{""} for none), every column of numbers as doubles, an
  empty figure \code{NA}; \code{best}, the table's yes or no, as
  \code{TRUE} or \code{FALSE} (\code{NA} on the baselines and for a period
  without rows).
  \code{rmse_percent}, \code{mbe_percent} and \code{mae_percent} are in
  percent of the day length; \code{loyo_rmse_percent} is the RMSE of each
  year's rows predicted from the other years; \code{skill_percent} is
  100 (1 - RMSE^2 / RMSE^2 of one_minus_n).  See \command{quorvane-fit(1)}
  for each column and flag.
}
\section{Errors}{
  What the library refuses stops with a condition of class
  \code{c("quorvane_refusal", "quorvane_error", "error", "condition")}:
  the frame's problems naming its row and column (\code{frame: row 2:
  column 2 (cloud_cover): "half" is no number}): no \code{date} column, no
  site, a station not in the list, a date that is no calendar day, a day given
  twice for a station (\code{frame: row 2: 2014-06-21 is given already in
  row 1}), and the like; a site out of range (\code{site: numbers 1-3 (lat_deg lat_min
  lat_sec): "95 0 0" is no latitude (-90 to 90 degrees)}); a station data
  frame's row (\code{stations: row 2: ...}).  Its fields name the parts,
  \code{NA} where it names none: \code{rule} (a stable code:
  \code{"no_number"}, \code{"no_date"}, \code{"no_calendar_day"},
  \code{"out_of_range"}, \code{"missing_value"}, \code{"no_column"},
  \code{"no_site"}, \code{"not_in_station_list"}, ...), \code{file}
  (\code{"frame"}, \code{"stations"} or a file's path), \code{row} (of
  the frame or the station data frame), \code{line} (of a file),
  \code{column}, \code{field} (its name), \code{value} (the text refused)
  and \code{argument} (\code{"site"}).  The notes (rows left out, a beta
  at an edge of the range, no finite RMSE) are warnings of class
  \code{c("quorvane_note", "quorvane_warning", "warning", "condition")}
  with the same fields.

  Wrong arguments stop with a plain error, named with their value
  (\code{shapes: c(1, 3): give the three shapes (1, 2, 3) or one of them},
  \code{beta_range: c(2, 2): the minimum must be below the maximum},
  \code{site and stations: the site is given twice: give one}).
}
\seealso{\code{\link{read}}, \code{\link{sunshine_percent}}}
\examples{
# Two years of a station at 54 N 9 E whose sunshine the model made with
# cuboidal clouds of beta 0.5: the fit finds them again.
days <- seq(as.Date("2005-01-01"), as.Date("2006-12-31"), by = "day")
cover <- rep(0:8, length.out = length(days)) / 8
frame <- data.frame(date = days, cloud_cover = cover,
                    sunshine_hours = sunshine_hours(cover, days, 54, 9, 0.5, 1))
fit(frame, site = "54 0 0 9 0 0", shapes = 1)
seasons <- fit(frame, site = c(54, 0, 0, 9, 0, 0), by = "season")
seasons[, c("period", "model", "shape", "beta", "rmse_percent", "skill_percent")]
}
