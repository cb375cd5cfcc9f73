\name{sunshine_percent}
\alias{sunshine_percent}
\alias{sunshine_hours}
\title{Sunshine Duration under a Cloud Cover}
\description{
  The sunshine duration that clouds of cover \code{cover}, parameter
  \code{beta} and shape \code{shape} leave on a date at a site: the cell
  \command{cover2sd} computes for that cover and beta, in percent of the
  day length (\code{sunshine_percent}) or in hours (\code{sunshine_hours}).
}
\usage{
sunshine_percent(cover, date, latitude, longitude, beta, shape, diurnal = FALSE)
sunshine_hours(cover, date, latitude, longitude, beta, shape, diurnal = FALSE)
}
\arguments{
  \item{cover}{cloud cover, a fraction from 0 to 1 (oktas / 8, percent /
    100).}
  \item{date}{dates: \code{Date} values or texts \code{"YYYY-MM-DD"} (or a
    factor of them; date-times are refused: \code{as.Date(x, tz = ...)}); the
    model takes day and month (29 February computes as day 29 of month 2).}
  \item{latitude}{decimal degrees, -90 to 90, negative in the south.}
  \item{longitude}{decimal degrees, -360 to 360, negative in the west.}
  \item{beta}{the cloud parameter beta, a finite number.}
  \item{shape}{the cloud shape: 1 cuboidal, 2 cylindrical, 3 semi-ellipsoidal,
    or the names \code{"cuboidal"}, \code{"cylindrical"},
    \code{"semi-ellipsoidal"} (texts or a factor; any case).}
  \item{diurnal}{\code{TRUE} for the model through the day: the shape factor
    evaluated at every hour angle from sunrise to sunset instead of once a
    day (see Details); the values of \command{quorvane-series --diurnal}.
    Its beta has the opposite sign of the daily model's for the same
    clouds.}
}
\details{
  The model integrates the clear fraction \eqn{(1 - N)^E} over the day with
  composite Simpson integration (10 000 panels); since the shape factor
  \eqn{E} (\code{\link{shape_factor}}) is evaluated once per day, the
  percentage is \eqn{100 (1 - N)^E} up to the rounding of that sum.

  With \code{diurnal = TRUE}, the model through the day: \eqn{E} is
  evaluated at every hour angle \eqn{w} from sunrise to sunset, with
  \eqn{z(w) = A - \cos(w) B}{z(w) = A - cos(w) B} the sine of the sun's
  elevation at \eqn{w} and \eqn{U = 1}, and the percentage is the day's
  mean of \eqn{100 (1 - N)^{E(w)}}{100 (1 - N)^E(w)} (to 1e-12 relative
  for |beta| up to 10).  Where \eqn{E} falls below 0 at some hour for
  that beta, the values are \code{NA}: never above 100 percent nor
  infinite.

  The arguments are recycled to the length of the longest (an error when a
  length does not divide it); the result takes the dimensions or names of
  the first argument of that length, so a matrix of covers gives a matrix.
  \code{NA} in any argument gives \code{NA}.
}
\value{
  Doubles: \code{sunshine_percent} in percent of the day length (the column
  \code{model_sunshine_percent} of \command{quorvane-series}),
  \code{sunshine_hours} in hours (\code{model_sunshine_hours}).  \code{NA}
  where the series leaves them empty: for a cover outside 0 to 1, and for
  the percentage in a polar night (whose hours are 0).
}
\section{Errors}{
  An R error names the argument (and the element) and the value: a date
  that is no calendar day, a latitude outside -90 to 90, a longitude
  outside -360 to 360, a shape other than 1, 2, 3, an infinite number,
  values that are not numbers (\code{cover: "0.5" is no number}), lengths
  that do not recycle.
}
\seealso{
  \code{\link{cloud_cover}} for the inverse; \code{\link{day_length}};
  \code{\link{fit}} for the beta and shape that fit observations.
}
\examples{
# Ljubljana on 21 June, cuboidal clouds of beta 0.5: percent and hours
sunshine_percent(c(0, 0.25, 0.5, 0.75, 1), "2014-06-21", 46.05, 14.5, 0.5, 1)
sunshine_hours(0.5, "2014-06-21", 46.05, 14.5, 0.5, 1)

# Covers in oktas, a year of dates, each shape
days <- seq(as.Date("2014-01-15"), by = "month", length.out = 12)
sunshine_hours(rep(4 / 8, 12), days, 46.05, 14.5, 0.5, 3)

# A matrix of covers keeps its dimensions; a polar night gives NA percent
covers <- matrix(c(0, 0.2, 0.6, 1), 2)
sunshine_percent(covers, "2014-12-21", 78.92, 11.93, 0.3, 1)
sunshine_hours(covers, "2014-12-21", 78.92, 11.93, 0.3, 1)

# Through the day: a positive beta leaves more sunshine under a high sun
sunshine_percent(0.5, "2014-06-21", 46.05, 14.5, 0.5, 1, diurnal = TRUE)
}
