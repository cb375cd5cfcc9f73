\name{solar_day}
\alias{day_of_year}
\alias{sunrise}
\alias{sunset}
\alias{day_length}
\title{The Astronomical Day: Day of the Year, Sunrise, Sunset and Day Length}
\description{
  The day of the model's year and the solar day at a site, as the programs
  compute them for the site and date of their input file.
}
\usage{
day_of_year(date)
sunrise(date, latitude, longitude)
sunset(date, latitude, longitude)
day_length(date, latitude, longitude)
}
\arguments{
  \item{date}{dates: \code{Date} values, or texts \code{"YYYY-MM-DD"} (or
    \code{"YYYYMMDD"}), or a factor of such texts.  Date-times
    (\code{POSIXct}, \code{POSIXlt}) are refused: their calendar day
    depends on a time zone, which \code{as.Date(x, tz = ...)} names.  The model takes the day and the month; its year is
    a common year without leap day, so 29 February computes as day 29 of
    month 2 (the same as 1 March) and the year is never used.}
  \item{latitude}{decimal degrees, -90 to 90, negative in the south.}
  \item{longitude}{decimal degrees, -360 to 360, negative in the west.}
}
\details{
  The arguments are recycled to the length of the longest (an error when a
  length does not divide it; a result of length 0 when any is empty), and
  the result takes the dimensions or names of the first argument of that
  length.  \code{NA} in any argument gives \code{NA}.

  Where the sun neither rises nor sets, the rule of the programs applies:
  the day is 0 to 24 h (polar day) or 0 to 0 h (polar night) by hemisphere
  and season (days 80 to 265 of the year are the northern summer).
}
\value{
  Doubles:
  \describe{
    \item{\code{day_of_year}}{the day of the model's common year, 1 to 365
      (column \code{day_of_year} of \command{quorvane-series}).}
    \item{\code{sunrise}, \code{sunset}}{hours after midnight of the site's
      solar time (\code{sunrise_hours}, \code{sunset_hours}).}
    \item{\code{day_length}}{hours (\code{day_length_hours}); 24 in a polar
      day, 0 in a polar night.}
  }
}
\section{Errors}{
  An R error names the argument (and the element) and the value: a text
  that is no date (\code{"21.06.2014"}) or no day of the calendar
  (\code{"2013-02-29"}), a latitude outside -90 to 90, a longitude outside
  -360 to 360, an infinite number, a value that is no number
  (\code{latitude: "46" is no number}) or no date (\code{date: 20140621 is
  no date: give Date values or "YYYY-MM-DD" texts}), lengths that do not
  recycle.
}
\seealso{\code{\link{sunshine_percent}}, \code{\link{shape_factor}}}
\examples{
day_of_year(c("2014-03-21", "2012-02-29", "2012-03-01"))   # 80 60 60
sunrise("2014-06-21", 46.05, 14.5)                          # hours
sunset(as.Date("2014-06-21"), 46.05, 14.5)
day_length("2014-06-21", c(Ljubljana = 46.05, Sydney = -33.87, Ny = 78.92), 14.5)
days <- seq(as.Date("2014-01-01"), by = "month", length.out = 12)
round(day_length(days, 60, 0), 2)
}
\keyword{chron}
