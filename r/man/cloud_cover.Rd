\name{cloud_cover}
\alias{cloud_cover}
\alias{cloud_cover_continuous}
\title{The Cloud Cover that Explains a Sunshine Duration}
\description{
  The inverse of \code{\link{sunshine_percent}}: the cloud cover that
  explains a sunshine duration given in percent of the day length.
  \code{cloud_cover} is the cover \command{sd2cover} writes (from its fine
  table of covers 0.00 to 0.99, the one whose percentage, written with one
  decimal, lies nearest); \code{cloud_cover_continuous} is the exact
  inverse of the forward cell, \eqn{1 - (p / 100)^{1 / E}}{1 - (p/100)^(1/E)}.
}
\usage{
cloud_cover(sunshine_percent, date, latitude, longitude, beta, shape, diurnal = FALSE)
cloud_cover_continuous(sunshine_percent, date, latitude, longitude, beta, shape,
                       diurnal = FALSE)
}
\arguments{
  \item{sunshine_percent}{sunshine duration in percent of the model's day
    length (\code{100 * hours / day_length(date, latitude, longitude)}).}
  \item{date}{dates: \code{Date} values or texts \code{"YYYY-MM-DD"} (or a
    factor of them); the
    model takes day and month.}
  \item{latitude, longitude}{decimal degrees (-90 to 90; -360 to 360),
    negative south and west.}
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
  Of equal percentages in the fine table the smallest cover wins, as in
  \command{sd2cover}; a sunshine above 100 percent gives the cover 0 (and
  a negative continuous cover).  The arguments are recycled as in
  \code{\link{sunshine_percent}}; \code{NA} gives \code{NA}.

  With \code{diurnal = TRUE}, the same rule on the percentages of the
  model through the day (\code{\link{sunshine_percent}}), and the
  continuous cover is the cover whose sunshine through the day is the
  given one; both are \code{NA} where the shape factor falls below 0 at
  some hour of the day for that beta.
}
\value{
  Doubles, covers as fractions: \code{cloud_cover} the double of the text
  \command{sd2cover} writes (\code{0.53}; the column \code{model_cloud_cover}
  of \command{quorvane-series}), \code{cloud_cover_continuous} the column
  \code{model_cloud_cover_continuous}.  \code{NA} where the series leaves
  them empty: a negative sunshine, a polar night, and for the continuous
  cover a shape factor of 0.
}
\section{Errors}{
  As \code{\link{sunshine_percent}}.
}
\seealso{\code{\link{sunshine_percent}}}
\examples{
# 7.5 hours of sunshine on a day of about 15.6 hours
p <- 100 * 7.5 / day_length("2014-06-21", 46.05, 14.5)
cloud_cover(p, "2014-06-21", 46.05, 14.5, 0.5, 1)
cloud_cover_continuous(p, "2014-06-21", 46.05, 14.5, 0.5, 1)

# The forward cell and back
pct <- sunshine_percent(0.37, "2014-06-21", 46.05, 14.5, 0.5, 1)
cloud_cover_continuous(pct, "2014-06-21", 46.05, 14.5, 0.5, 1)   # 0.37

# Through the day
cloud_cover_continuous(p, "2014-06-21", 46.05, 14.5, 0.5, 1, diurnal = TRUE)
}
