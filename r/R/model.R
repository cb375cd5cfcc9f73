# The model on vectors: each function checks its arguments' types and
# lengths, takes the month and day of each date, and hands the vectors to
# its own function of the model's library (q_sunrise for sunrise, ...,
# src/quorvane.cpp), which recycles them.

# A numeric argument as doubles; NA of any type counts as a number.  Texts,
# factors and logical values are no numbers to R (is.numeric), nor here:
# "name: <its first value> is no number".
.numbers <- function(x, name) {
  if (is.numeric(x) && !is.object(x)) return(as.double(x))
  if (is.logical(x) && all(is.na(x))) return(as.double(x))
  .fail(name, name, ": ", .first_shown(x), " is no number")
}

# The first value of `x` that is not NA, as a message shows it: a text
# quoted, a factor's label quoted, an object by its class.
.first_shown <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (is.object(x) || !is.atomic(x)) return(paste("a", class(x)[1]))
  given <- x[!is.na(x)]
  if (!length(given)) return("NA")
  if (is.character(given)) return(encodeString(given[1], quote = "\""))
  format(given[1])
}

# "name" for an argument of one value, "name[i]" for element i of a longer
# one (as the C++ glue names them).
.element <- function(name, length, i) if (length == 1) name else paste0(name, "[", i, "]")

# The shapes as texts take them, as the Python package does: their names
# and their codes.
.shape_names <- c(cuboidal = 1, cylindrical = 2, "semi-ellipsoidal" = 3,
                  "1" = 1, "2" = 2, "3" = 3)

# A shape argument as doubles: numbers (checked against 1, 2, 3 by the
# library's functions), or texts and factors of the names of the shapes,
# "cuboidal", "cylindrical", "semi-ellipsoidal" (in any case), or of their
# codes "1", "2", "3", blanks around ignored.  Logical values are refused,
# as numbers they are not.
.shapes <- function(x, name = "shape") {
  if (is.factor(x)) x <- as.character(x)
  if (!is.character(x) || is.object(x)) return(.numbers(x, name))
  codes <- unname(.shape_names[tolower(trimws(x))])
  unknown <- which(!is.na(x) & is.na(codes))
  if (length(unknown))
    .fail(name, .element(name, length(x), unknown[1]), ": ",
          encodeString(x[unknown[1]], quote = "\""), " is no cloud shape: give ", q_shape_choices())
  as.double(codes)
}

# A date argument as list(month, day): Date values (month and day taken
# from the day count by the calendar's arithmetic, q_days_parts), or texts
# "YYYY-MM-DD" (or "YYYYMMDD") read as quorvane-series reads its date
# column.
.dates <- function(date, name = "date") {
  if (inherits(date, "Date")) return(q_days_parts(date))
  if (is.factor(date)) date <- as.character(date)
  if (is.character(date) && !is.object(date)) return(q_date_parts(date, name))
  if (is.logical(date) && all(is.na(date)))
    return(list(month = rep(NA_integer_, length(date)), day = rep(NA_integer_, length(date))))
  # A date-time is an instant: its calendar day depends on a time zone,
  # which R leaves to the session for most of them; as.Date(x, tz = ...)
  # names it.
  if (inherits(date, c("POSIXct", "POSIXlt")))
    .fail(name, name, ": date-times are no dates: give Date values or \"YYYY-MM-DD\" texts ",
          "(as.Date(x, tz = ...) makes dates of date-times)")
  .fail(name, name, ": ", .first_shown(date),
        " is no date: give Date values or \"YYYY-MM-DD\" texts")
}

# The length of the result under R's recycling rule: the longest
# argument's, or 0 when any argument is empty; an error when a length does
# not divide the longest (where R's arithmetic only warns).
.recycled_length <- function(lengths) {
  if (any(lengths == 0)) return(0)
  n <- max(lengths)
  if (any(n %% lengths != 0)) {
    long <- lengths[lengths > 1]
    shown <- paste0(names(long), " has ", long, " values", collapse = ", ")
    .fail(NA_character_, "the lengths do not recycle: ", shown,
          "; each length must divide the longest")
  }
  n
}

# The result takes the dimensions and names of the first argument as long
# as itself, as R's arithmetic does.
.shaped_as <- function(result, args) {
  for (a in args) {
    if (length(a) != length(result)) next
    if (!is.null(dim(a))) {
      dim(result) <- dim(a)
      dimnames(result) <- dimnames(a)
    } else if (!is.null(names(a))) {
      names(result) <- names(a)
    }
    break
  }
  result
}

# `fun`, the library's function of the model, on the arguments (a named
# list, in the order of the function's signature; the first is the
# observation where there is one): each as the library takes it, under its
# name there (a date as its month and day), and the length of the result;
# `diurnal` (TRUE or FALSE) where the function takes one. A cover outside 0 to
# 1 gives NA and one warning of the call.
.model <- function(fun, args, call, diurnal = NULL) {
  .with_call({
    given <- list()
    for (name in names(args)) {
      value <- args[[name]]
      if (name == "date") {
        dates <- .dates(value)
        given$month <- dates$month
        given$day <- dates$day
      } else if (name %in% c("latitude", "longitude", "beta")) {
        given[[name]] <- if (is.null(value)) numeric(0) else .numbers(value, name)
      } else if (name == "shape") {
        given$shape <- if (is.null(value)) numeric(0) else .shapes(value)
      } else {
        given[[name]] <- .numbers(value, name)
      }
    }
    given$n_rows <- .recycled_length(vapply(args, length, numeric(1)))
    if (!is.null(diurnal)) {
      given$diurnal <- .flag(diurnal, "diurnal")
    }
    result <- .shaped_as(do.call(fun, given), args)
    if (!is.null(given$cover)) .warn_outside(given$cover, call)
    result
  }, call)
}

#' The Astronomical Day: Day of the Year, Sunrise, Sunset and Day Length
#'
#' The day of the model's year and the solar day at a site, as the programs
#' compute them for the site and date of their input file.
#'
#' @name solar_day
#' @param date dates: \code{Date} values, or texts \code{"YYYY-MM-DD"} (or
#'   \code{"YYYYMMDD"}), or a factor of such texts.  Date-times
#'   (\code{POSIXct}, \code{POSIXlt}) are refused: their calendar day
#'   depends on a time zone, which \code{as.Date(x, tz = ...)} names.  The
#'   model takes the day and the month; its year is a common year without
#'   leap day, so 29 February computes as day 29 of month 2 (the same as 1
#'   March) and the year is never used.
#' @param latitude decimal degrees, -90 to 90, negative in the south.
#' @param longitude decimal degrees, -360 to 360, negative in the west.
#' @details
#'   The arguments are recycled to the length of the longest, as R's
#'   arithmetic recycles them, but where a length does not divide the
#'   longest this is an error (R's arithmetic only warns); a result of
#'   length 0 when any is empty.  The result takes the dimensions or names
#'   of the first argument of that length.  \code{NA} in any argument gives
#'   \code{NA}.
#'
#'   Where the sun neither rises nor sets, the rule of the programs applies:
#'   the day is 0 to 24 h (polar day) or 0 to 0 h (polar night) by hemisphere
#'   and season (days 80 to 265 of the year are the northern summer).
#'
#'   The longitude is a label of the site in the model: sunrise and sunset
#'   are hours of the site's own solar time, and no value here depends on
#'   it.  It matters where times in UTC meet the site's day
#'   (\code{\link{daytime_cover}}).
#' @return
#'   Doubles:
#'   \describe{
#'     \item{\code{day_of_year}}{the day of the model's common year, 1 to 365
#'       (column \code{day_of_year} of \command{quorvane-series}).}
#'     \item{\code{sunrise}, \code{sunset}}{hours after midnight of the site's
#'       solar time (\code{sunrise_hours}, \code{sunset_hours}).}
#'     \item{\code{day_length}}{hours (\code{day_length_hours}); 24 in a polar
#'       day, 0 in a polar night.}
#'   }
#' @section Errors:
#'   An error of class \code{c("quorvane_argument_error", "quorvane_error",
#'   "error", "condition")} names the argument (and the element) and the
#'   value: a text that is no date (\code{"21.06.2014"}) or no day of the
#'   calendar (\code{"2013-02-29"}), a latitude outside -90 to 90, a
#'   longitude outside -360 to 360, an infinite number, a value that is no
#'   number (\code{latitude: "46" is no number}) or no date (\code{date:
#'   20140621 is no date: give Date values or "YYYY-MM-DD" texts}), lengths
#'   that do not recycle.  Its field \code{argument} is the argument's name.
#' @seealso \code{\link{sunshine_percent}}, \code{\link{shape_factor}}
#' @examples
#' day_of_year(c("2014-03-21", "2012-02-29", "2012-03-01"))   # 80 60 60
#' sunrise("2014-06-21", 46.05, 14.5)                          # hours
#' sunset(as.Date("2014-06-21"), 46.05, 14.5)
#' day_length("2014-06-21", c(Ljubljana = 46.05, Sydney = -33.87, Ny = 78.92), 14.5)
#' days <- seq(as.Date("2014-01-01"), by = "month", length.out = 12)
#' round(day_length(days, 60, 0), 2)
#' @keywords chron
NULL

#' @rdname solar_day
#' @export
day_of_year <- function(date) {
  .model(q_day_of_year, list(date = date), sys.call())
}

#' @rdname solar_day
#' @export
sunrise <- function(date, latitude, longitude) {
  .model(q_sunrise, list(date = date, latitude = latitude, longitude = longitude), sys.call())
}

#' @rdname solar_day
#' @export
sunset <- function(date, latitude, longitude) {
  .model(q_sunset, list(date = date, latitude = latitude, longitude = longitude), sys.call())
}

#' @rdname solar_day
#' @export
day_length <- function(date, latitude, longitude) {
  .model(q_day_length, list(date = date, latitude = latitude, longitude = longitude),
         sys.call())
}

#' The Cloud Shape Factor
#'
#' The shape factor \eqn{E} of clouds of a shape and cloud parameter beta,
#' as the programs compute it for one cell: the exponent of the clear
#' fraction, so that a cover \eqn{N} leaves about \eqn{100 (1 - N)^E} percent
#' of the day's sunshine.
#'
#' @param date dates: \code{Date} values or texts \code{"YYYY-MM-DD"} (see
#'   \code{\link{day_of_year}}: the model takes day and month).
#' @param latitude,longitude decimal degrees (-90 to 90; -360 to 360),
#'   negative south and west.
#' @param beta the cloud parameter beta (no unit), a finite number.
#' @param shape the cloud shape of each row: 1 cuboidal, 2 cylindrical, 3
#'   semi-ellipsoidal, or the names \code{"cuboidal"}, \code{"cylindrical"},
#'   \code{"semi-ellipsoidal"} or the codes \code{"1"}, \code{"2"},
#'   \code{"3"} as texts or a factor (any case, blanks around ignored).
#' @param diurnal \code{TRUE} for the model through the day: the shape factor
#'   evaluated at every hour angle from sunrise to sunset instead of once a
#'   day (see Details); the values of \command{quorvane-series --diurnal}.
#'   Its beta has the opposite sign of the daily model's for the same
#'   clouds.
#' @details
#'   The factors are evaluated once per day at the hour angle of the day's
#'   equation-of-time term: \eqn{E_1 = 1 - \tan(z) U \beta}{E1 = 1 - tan(z) U beta},
#'   \eqn{E_2 = 1 - \tan(z) (4 U / \pi) \beta}{E2 = 1 - tan(z) (4 U / pi) beta}
#'   and \eqn{E_3 = (\sqrt{\tan(\tan(z) z) 4 \beta^2 + 1} + 1) / 2}{E3 = (sqrt(tan(tan(z) z) 4 beta^2 + 1) + 1) / 2},
#'   with \eqn{U = -1} from a day length of 23.8 h on, else 1.  Arguments are
#'   recycled as in \code{\link{sunrise}}; \code{NA} gives \code{NA}.
#'
#'   With \code{diurnal = TRUE} the factor is \eqn{E} at noon of the model
#'   through the day (\eqn{z} the sine of the noon sun's elevation, \eqn{U =
#'   1}); it may be below 0 where the beta is too large for the day, whose
#'   sunshine is then \code{NA} (\code{\link{sunshine_percent}}).
#' @return
#'   Doubles without unit, the column \code{shape_factor} of
#'   \command{quorvane-series}.
#' @section Errors:
#'   As \code{\link{sunrise}}, and a shape other than 1, 2 or 3 or their
#'   names (for example \code{shape: 4 is no cloud shape: give 1 (cuboidal), 2
#'   (cylindrical) or 3 (semi-ellipsoidal)}, \code{shape[2]: "cubic" is no
#'   cloud shape: ...}); logical values are no shapes.
#' @seealso \code{\link{sunshine_percent}}
#' @examples
#' shape_factor("2014-06-21", 46.05, 14.5, beta = 0.5, shape = 1:3)
#' shape_factor("2014-06-21", 46.05, 14.5, beta = 0.5, shape = "semi-ellipsoidal")
#' shape_factor("2014-06-21", 46.05, 14.5, beta = seq(0, 2, 0.5), shape = 3)
#' shape_factor("2014-06-21", 46.05, 14.5, beta = 0.5, shape = 1, diurnal = TRUE)
#' @export
shape_factor <- function(date, latitude, longitude, beta, shape, diurnal = FALSE) {
  .model(q_shape_factor, list(date = date, latitude = latitude, longitude = longitude,
                              beta = beta, shape = shape), sys.call(), diurnal)
}

#' Sunshine Duration under a Cloud Cover
#'
#' The sunshine duration that clouds of cover \code{cover}, parameter
#' \code{beta} and shape \code{shape} leave on a date at a site: the cell
#' \command{cover2sd} computes for that cover and beta, in percent of the
#' day length (\code{sunshine_percent}) or in hours (\code{sunshine_hours}).
#'
#' @param cover cloud cover, a fraction from 0 to 1 (oktas / 8, percent /
#'   100).
#' @param date dates: \code{Date} values or texts \code{"YYYY-MM-DD"} (or a
#'   factor of them; date-times are refused: \code{as.Date(x, tz = ...)}); the
#'   model takes day and month (29 February computes as day 29 of month 2).
#' @param latitude decimal degrees, -90 to 90, negative in the south.
#' @param longitude decimal degrees, -360 to 360, negative in the west.
#' @param beta the cloud parameter beta, a finite number.
#' @param shape the cloud shape of each row: 1 cuboidal, 2 cylindrical, 3
#'   semi-ellipsoidal, or the names \code{"cuboidal"}, \code{"cylindrical"},
#'   \code{"semi-ellipsoidal"} or the codes \code{"1"}, \code{"2"},
#'   \code{"3"} as texts or a factor (any case, blanks around ignored).
#' @param diurnal \code{TRUE} for the model through the day: the shape factor
#'   evaluated at every hour angle from sunrise to sunset instead of once a
#'   day (see Details); the values of \command{quorvane-series --diurnal}.
#'   Its beta has the opposite sign of the daily model's for the same
#'   clouds.
#' @details
#'   The model integrates the clear fraction \eqn{(1 - N)^E} over the day with
#'   composite Simpson integration (10 000 panels); since the shape factor
#'   \eqn{E} (\code{\link{shape_factor}}) is evaluated once per day, the
#'   percentage is \eqn{100 (1 - N)^E} up to the rounding of that sum.
#'
#'   The arguments are recycled to the length of the longest (where a length
#'   does not divide it, an error, where R's arithmetic warns); the result
#'   takes the dimensions or names of the first argument of that length, so
#'   a matrix of covers gives a matrix.  \code{NA} in any argument gives
#'   \code{NA}.
#'
#'   With \code{diurnal = TRUE}, the model through the day: \eqn{E} is
#'   evaluated at every hour angle \eqn{w} from sunrise to sunset, with
#'   \eqn{z(w) = A - \cos(w) B}{z(w) = A - cos(w) B} the sine of the sun's
#'   elevation at \eqn{w} and \eqn{U = 1}, and the percentage is the day's
#'   mean of \eqn{100 (1 - N)^{E(w)}}{100 (1 - N)^E(w)} (to 1e-12 relative
#'   for |beta| up to 10).  Where \eqn{E} falls below 0 at some hour for
#'   that beta, the values are \code{NA}: never above 100 percent nor
#'   infinite.
#' @return
#'   Doubles: \code{sunshine_percent} in percent of the day length (the column
#'   \code{model_sunshine_percent} of \command{quorvane-series}),
#'   \code{sunshine_hours} in hours (\code{model_sunshine_hours}).  \code{NA}
#'   where the series leaves them empty: for a cover outside 0 to 1, and for
#'   the percentage in a polar night (whose hours are 0).
#' @section Warnings:
#'   Covers outside 0 to 1 give \code{NA} and one warning of class
#'   \code{c("quorvane_note", "quorvane_warning", "warning", "condition")}
#'   (its \code{rule} \code{"cover_outside"}) per call, counting them:
#'   \code{cover: 2 of 5 values lie outside 0 to 1 and give NA: covers are
#'   fractions from 0 to 1; a cover in percent needs / 100}.
#' @section Errors:
#'   An error of class \code{c("quorvane_argument_error", "quorvane_error",
#'   "error", "condition")} names the argument (and the element) and the
#'   value: a date that is no calendar day, a latitude outside -90 to 90, a
#'   longitude outside -360 to 360, a shape other than 1, 2, 3, an infinite
#'   number, values that are not numbers (\code{cover: "0.5" is no number}),
#'   lengths that do not recycle.
#' @seealso
#'   \code{\link{cloud_cover}} for the inverse; \code{\link{day_length}};
#'   \code{\link{fit_model}} for the beta and shape that fit observations;
#'   \code{\link{daytime_cover}} for the daily cover of hourly covers.
#' @examples
#' # Ljubljana on 21 June, cuboidal clouds of beta 0.5: percent and hours
#' sunshine_percent(c(0, 0.25, 0.5, 0.75, 1), "2014-06-21", 46.05, 14.5, 0.5, 1)
#' sunshine_hours(0.5, "2014-06-21", 46.05, 14.5, 0.5, 1)
#'
#' # Covers in oktas, a year of dates, each shape
#' days <- seq(as.Date("2014-01-15"), by = "month", length.out = 12)
#' sunshine_hours(rep(4 / 8, 12), days, 46.05, 14.5, 0.5, 3)
#'
#' # A matrix of covers keeps its dimensions; a polar night gives NA percent
#' covers <- matrix(c(0, 0.2, 0.6, 1), 2)
#' sunshine_percent(covers, "2014-12-21", 78.92, 11.93, 0.3, 1)
#' sunshine_hours(covers, "2014-12-21", 78.92, 11.93, 0.3, 1)
#'
#' # Through the day: a positive beta leaves more sunshine under a high sun
#' sunshine_percent(0.5, "2014-06-21", 46.05, 14.5, 0.5, 1, diurnal = TRUE)
#' @export
sunshine_percent <- function(cover, date, latitude, longitude, beta, shape, diurnal = FALSE) {
  .model(q_sunshine_percent, list(cover = cover, date = date, latitude = latitude,
                                  longitude = longitude, beta = beta, shape = shape),
         sys.call(), diurnal)
}

#' @rdname sunshine_percent
#' @export
sunshine_hours <- function(cover, date, latitude, longitude, beta, shape, diurnal = FALSE) {
  .model(q_sunshine_hours, list(cover = cover, date = date, latitude = latitude,
                                longitude = longitude, beta = beta, shape = shape),
         sys.call(), diurnal)
}

#' The Cloud Cover that Explains a Sunshine Duration
#'
#' The inverse of \code{\link{sunshine_percent}}: the cloud cover that
#' explains a sunshine duration given in percent of the day length.
#' \code{cloud_cover} is the cover \command{sd2cover} writes (from its fine
#' table of covers 0.00 to 0.99, the one whose percentage, written with one
#' decimal, lies nearest); \code{cloud_cover_continuous} is the exact
#' inverse of the forward cell, \eqn{1 - (p / 100)^{1 / E}}{1 - (p/100)^(1/E)}.
#'
#' @param sunshine_percent sunshine duration in percent of the model's day
#'   length (\code{100 * hours / day_length(date, latitude, longitude)}).
#' @param date dates: \code{Date} values or texts \code{"YYYY-MM-DD"} (or a
#'   factor of them); the model takes day and month.
#' @param latitude,longitude decimal degrees (-90 to 90; -360 to 360),
#'   negative south and west.
#' @param beta the cloud parameter beta, a finite number.
#' @param shape the cloud shape of each row: 1 cuboidal, 2 cylindrical, 3
#'   semi-ellipsoidal, or the names \code{"cuboidal"}, \code{"cylindrical"},
#'   \code{"semi-ellipsoidal"} or the codes \code{"1"}, \code{"2"},
#'   \code{"3"} as texts or a factor (any case, blanks around ignored).
#' @param diurnal \code{TRUE} for the model through the day: the shape factor
#'   evaluated at every hour angle from sunrise to sunset instead of once a
#'   day (see Details); the values of \command{quorvane-series --diurnal}.
#'   Its beta has the opposite sign of the daily model's for the same
#'   clouds.
#' @details
#'   Of equal percentages in the fine table the smallest cover wins, as in
#'   \command{sd2cover}; a sunshine above 100 percent gives the cover 0 (and
#'   a negative continuous cover).  The arguments are recycled as in
#'   \code{\link{sunshine_percent}}; \code{NA} gives \code{NA}.
#'
#'   With \code{diurnal = TRUE}, the same rule on the percentages of the
#'   model through the day (\code{\link{sunshine_percent}}), and the
#'   continuous cover is the cover whose sunshine through the day is the
#'   given one; both are \code{NA} where the shape factor falls below 0 at
#'   some hour of the day for that beta.
#' @return
#'   Doubles, covers as fractions: \code{cloud_cover} the double of the text
#'   \command{sd2cover} writes (\code{0.53}; the column \code{model_cloud_cover}
#'   of \command{quorvane-series}), \code{cloud_cover_continuous} the column
#'   \code{model_cloud_cover_continuous}.  \code{NA} where the series leaves
#'   them empty: a negative sunshine, a polar night, and for the continuous
#'   cover a shape factor of 0.
#' @section Errors:
#'   As \code{\link{sunshine_percent}}.
#' @seealso \code{\link{sunshine_percent}}
#' @examples
#' # 7.5 hours of sunshine on a day of about 15.6 hours
#' p <- 100 * 7.5 / day_length("2014-06-21", 46.05, 14.5)
#' cloud_cover(p, "2014-06-21", 46.05, 14.5, 0.5, 1)
#' cloud_cover_continuous(p, "2014-06-21", 46.05, 14.5, 0.5, 1)
#'
#' # The forward cell and back
#' pct <- sunshine_percent(0.37, "2014-06-21", 46.05, 14.5, 0.5, 1)
#' cloud_cover_continuous(pct, "2014-06-21", 46.05, 14.5, 0.5, 1)   # 0.37
#'
#' # Through the day
#' cloud_cover_continuous(p, "2014-06-21", 46.05, 14.5, 0.5, 1, diurnal = TRUE)
#' @export
cloud_cover <- function(sunshine_percent, date, latitude, longitude, beta, shape,
                        diurnal = FALSE) {
  .model(q_cloud_cover, list(sunshine_percent = sunshine_percent, date = date,
                             latitude = latitude, longitude = longitude, beta = beta,
                             shape = shape), sys.call(), diurnal)
}

#' @rdname cloud_cover
#' @export
cloud_cover_continuous <- function(sunshine_percent, date, latitude, longitude, beta, shape,
                                   diurnal = FALSE) {
  .model(q_cloud_cover_continuous, list(sunshine_percent = sunshine_percent, date = date,
                                        latitude = latitude, longitude = longitude,
                                        beta = beta, shape = shape), sys.call(), diurnal)
}
