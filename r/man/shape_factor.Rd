\name{shape_factor}
\alias{shape_factor}
\title{The Cloud Shape Factor}
\description{
  The shape factor \eqn{E} of clouds of a shape and cloud parameter beta,
  as the programs compute it for one cell: the exponent of the clear
  fraction, so that a cover \eqn{N} leaves about \eqn{100 (1 - N)^E} percent
  of the day's sunshine.
}
\usage{
shape_factor(date, latitude, longitude, beta, shape, diurnal = FALSE)
}
\arguments{
  \item{date}{dates: \code{Date} values or texts \code{"YYYY-MM-DD"} (see
    \code{\link{day_of_year}}: the model takes day and month).}
  \item{latitude, longitude}{decimal degrees (-90 to 90; -360 to 360),
    negative south and west.}
  \item{beta}{the cloud parameter beta (no unit), a finite number.}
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
  The factors are evaluated once per day at the hour angle of the day's
  equation-of-time term: \eqn{E_1 = 1 - \tan(z) U \beta}{E1 = 1 - tan(z) U beta},
  \eqn{E_2 = 1 - \tan(z) (4 U / \pi) \beta}{E2 = 1 - tan(z) (4 U / pi) beta}
  and \eqn{E_3 = (\sqrt{\tan(\tan(z) z) 4 \beta^2 + 1} + 1) / 2}{E3 = (sqrt(tan(tan(z) z) 4 beta^2 + 1) + 1) / 2},
  with \eqn{U = -1} from a day length of 23.8 h on, else 1.  Arguments are
  recycled as in \code{\link{sunrise}}; \code{NA} gives \code{NA}.

  With \code{diurnal = TRUE} the factor is \eqn{E} at noon of the model
  through the day (\eqn{z} the sine of the noon sun's elevation, \eqn{U =
  1}); it may be below 0 where the beta is too large for the day, whose
  sunshine is then \code{NA} (\code{\link{sunshine_percent}}).
}
\value{
  Doubles without unit, the column \code{shape_factor} of
  \command{quorvane-series}.
}
\section{Errors}{
  As \code{\link{sunrise}}, and a shape other than 1, 2 or 3 or their
  names (for example \code{shape: 4 is no cloud shape: give 1 (cuboidal), 2
  (cylindrical) or 3 (semi-ellipsoidal)}, \code{shape[2]: "cubic" is no
  cloud shape: ...}).
}
\seealso{\code{\link{sunshine_percent}}}
\examples{
shape_factor("2014-06-21", 46.05, 14.5, beta = 0.5, shape = 1:3)
shape_factor("2014-06-21", 46.05, 14.5, beta = 0.5, shape = "semi-ellipsoidal")
shape_factor("2014-06-21", 46.05, 14.5, beta = seq(0, 2, 0.5), shape = 3)
shape_factor("2014-06-21", 46.05, 14.5, beta = 0.5, shape = 1, diurnal = TRUE)
}
