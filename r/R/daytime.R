# The daily cover of the daylight hours of local solar days, from the
# sub-daily covers of one station (q_daytime_cover: the library's rule,
# records/daytime_cover.hpp).

# Where a stamp lies in the interval of its value.
.stamps <- c(centre = "centre", center = "centre", start = "start", end = "end")

# The seconds of one unit of a step's text.
.step_units <- c(s = 1, sec = 1, secs = 1, second = 1, seconds = 1,
                 min = 60, mins = 60, minute = 60, minutes = 60,
                 h = 3600, hour = 3600, hours = 3600, d = 86400, day = 86400, days = 86400)

# The step as whole seconds (0: none given): a difftime, or a text of a
# number and a unit ("1 hour", "3h", "30 min").
.step_seconds <- function(step) {
  if (is.null(step)) return(0)
  seconds <- NA_real_
  if (inherits(step, "difftime") && length(step) == 1) {
    seconds <- as.numeric(step, units = "secs")
  } else if (is.character(step) && length(step) == 1 && !is.na(step)) {
    parts <- regmatches(step, regexec("^\\s*([0-9]+(\\.[0-9]*)?)\\s*([A-Za-z]+)\\s*$", step))[[1]]
    if (length(parts) && tolower(parts[4]) %in% names(.step_units))
      seconds <- as.numeric(parts[2]) * .step_units[[tolower(parts[4])]]
  } else {
    .fail("step", "step: ", .shown(step), " is no duration: give \"1 hour\", \"3h\" or a difftime")
  }
  if (is.na(seconds))
    .fail("step", "step: ", .shown(step), " is no duration: give \"1 hour\", \"3h\" or a difftime")
  if (!(seconds > 0) || seconds != round(seconds) || seconds > 1e12)
    .fail("step", "step: ", .shown(step), " is no positive whole number of seconds")
  seconds
}

# UTC seconds of date-times, checked: whole seconds, no NA.
.utc_seconds <- function(time) {
  if (inherits(time, "POSIXlt")) time <- as.POSIXct(time)
  if (!inherits(time, "POSIXct"))
    .fail("time", "time: ", .first_shown(time), " is no date-time: give POSIXct times ",
          "(as.POSIXct(x, tz = \"UTC\") makes them of texts in UTC)")
  seconds <- as.double(unclass(time))
  missing <- which(is.na(seconds))
  if (length(missing)) .fail("time", .element("time", length(seconds), missing[1]), ": NA")
  far <- which(abs(seconds) > 1e14)
  if (length(far))
    .fail("time", .element("time", length(seconds), far[1]), ": a time beyond the calendar's ",
          "three million years")
  fraction <- which(seconds != floor(seconds))
  if (length(fraction))
    .fail("time", .element("time", length(seconds), fraction[1]),
          ": a time with a fraction of a second")
  seconds
}

# One number of the station (a frame's column of one value too).
.station_number <- function(x, name) {
  if (is.null(x)) .fail(name, name, ": give the station's ", name, ", one number")
  x <- .numbers(x, name)
  x <- unique(x)
  if (length(x) != 1 || is.na(x))
    .fail(name, name, ": give the station's ", name, ", one number (the covers of one station)")
  x
}

#' Daytime Cover of Local Solar Days from Sub-Daily Covers
#'
#' The daily cloud cover the model takes, the cover of the day's daylight,
#' formed from covers given every hour (or every few hours) in UTC at one
#' station: each value stands for the interval of one time step around its
#' time stamp; local solar time is UTC + longitude / 15 h; a local day's
#' daytime cover is the mean of the values weighted by the hours their
#' intervals share with the model's sunrise to sunset of that day.  The
#' library's rule, the same doubles as the Python package's
#' \code{quorvane.daytime_cover}.
#'
#' @param cover cloud cover, a fraction from 0 to 1, one value a time; or a
#'   data frame with a column of date-times (\code{time}, or its one
#'   \code{POSIXct} column) and a column \code{cloud_cover} (or
#'   \code{cover}), and optionally \code{latitude} and \code{longitude}
#'   columns of one value each.  \code{NA}, or a value outside 0 to 1, is a
#'   missing value.
#' @param time the times of the covers: \code{POSIXct} (an instant, so that
#'   its time zone only shows it), strictly increasing, whole seconds; for a
#'   data frame, the name of its column of times.
#' @param latitude,longitude the station's, decimal degrees (-90 to 90;
#'   -360 to 360, where 0 to 360 and -180 to 180 give the same days);
#'   taken from the data frame's columns where not given.
#' @param stamp where the time stamp lies in the interval of its value:
#'   \code{"centre"} (the default: an instantaneous field such as ERA5's
#'   \code{tcc}, each value standing for half a step before and after its
#'   stamp; \code{"center"} is taken too), \code{"start"} or \code{"end"} (a
#'   mean over the step that ends at its stamp).
#' @param step the time each value stands for: a \code{difftime}, or a text
#'   \code{"1 hour"}, \code{"3h"}, \code{"30 min"} (units s, min, h, d and
#'   their words), whole seconds.  By default the shortest time between two
#'   stamps; it may not be longer than that.
#' @details
#'   A value's interval is \code{[t - step/2, t + step/2]} for
#'   \code{stamp = "centre"}, \code{[t, t + step]} for \code{"start"} and
#'   \code{[t - step, t]} for \code{"end"}.  The daylight of a local date is
#'   \code{\link{sunrise}} to \code{\link{sunset}} of its latitude, day and
#'   month, in hours of local solar time; a polar day's daylight is the whole
#'   24 h.  A day gives \code{NA} where its daylight is not wholly covered by
#'   the intervals of values 0 to 1, stamps one step apart (the record's
#'   first and last days, gaps, \code{NA}), and where it has no daylight (a
#'   polar night).  Longitudes are taken into -180 to 180, 180 itself as
#'   -180.
#'
#'   Local days of different longitudes begin at different instants: at 90
#'   degrees E the local day of 1 June runs from 18:00 UTC on 31 May; the
#'   result labels it 1 June, so that \code{\link{sunshine_hours}} of the
#'   result's dates is that local day's sunshine.  This is where the
#'   longitude matters; the model's sunrise and sunset depend on the
#'   latitude and the date alone.
#' @return
#'   A data frame of the local solar dates, \code{date} (\code{Date}), from
#'   the UTC date of the middle of the first interval to that of the last,
#'   and \code{daytime_cover}, a fraction (\code{NA} where a day has none).
#' @section Warnings:
#'   Covers outside 0 to 1 count as missing, and one warning of class
#'   \code{c("quorvane_note", "quorvane_warning", "warning", "condition")}
#'   (\code{rule} \code{"cover_outside"}) per call counts them, with the hint
#'   of a cover in percent.
#' @section Errors:
#'   Of class \code{c("quorvane_argument_error", "quorvane_error", "error",
#'   "condition")}: times that are no \code{POSIXct}, \code{NA}, fractions of
#'   a second or not increasing; a step that is no duration or longer than
#'   the time between two stamps; a latitude or longitude out of range or
#'   missing; an infinite cover; lengths that differ.
#' @seealso \code{\link{sunshine_hours}}, \code{\link{sunrise}}
#' @examples
#' # Three days of hourly covers at 0 N 0 E: 0.25 before noon UTC, 0.75 after
#' times <- seq(as.POSIXct("2014-03-20", tz = "UTC"), by = "hour", length.out = 72)
#' cover <- ifelse(as.integer(format(times, "%H")) < 12, 0.25, 0.75)
#' daytime_cover(cover, times, 0, 0)
#' # Six hours behind UTC, the last local day's daylight runs past the record
#' daytime_cover(cover, times, 0, -90)
#'
#' # A frame of one station, and the day's sunshine of its daytime cover
#' hourly <- data.frame(time = times, cloud_cover = cover)
#' days <- daytime_cover(hourly, latitude = 46.05, longitude = 14.5)
#' sunshine_hours(days$daytime_cover, days$date, 46.05, 14.5, 0.5, 1)
#' @export
daytime_cover <- function(cover, time = NULL, latitude = NULL, longitude = NULL,
                          stamp = "centre", step = NULL) {
  call <- sys.call()
  outcome <- .with_call({
    if (is.data.frame(cover)) {
      frame <- cover
      if (is.null(time)) {
        times <- names(frame)[vapply(frame, inherits, logical(1), c("POSIXct", "POSIXlt"))]
        time <- if ("time" %in% names(frame)) "time" else if (length(times) == 1) times else
          .fail("time", "time: cover has ", if (length(times)) "several columns" else "no column",
                " of date-times: name the one of the times")
      }
      if (!is.character(time) || length(time) != 1 || !time %in% names(frame))
        .fail("time", "time: ", .shown(time), " is no column of cover")
      column <- intersect(c("cloud_cover", "cover"), names(frame))
      if (length(column) != 1)
        .fail("cover", "cover: a data frame with ", if (length(column)) "both columns" else
          "neither column", " cloud_cover and cover: give one")
      if (is.null(latitude) && "latitude" %in% names(frame)) latitude <- frame$latitude
      if (is.null(longitude) && "longitude" %in% names(frame)) longitude <- frame$longitude
      time <- frame[[time]]
      cover <- frame[[column]]
    }
    if (!is.character(stamp) || length(stamp) != 1 || is.na(.stamps[stamp]))
      .fail("stamp", "stamp: ", .shown(stamp), " is none of \"centre\", \"start\", \"end\"")
    cover <- .numbers(cover, "cover")
    seconds <- .utc_seconds(time)
    if (length(seconds) != length(cover))
      .fail("time", "time: ", length(seconds), " times for ", length(cover),
            " covers: give one time a cover")
    if (!length(seconds)) .fail("time", "time: no times")
    result <- q_daytime_cover(cover, seconds, .station_number(latitude, "latitude"),
                              .station_number(longitude, "longitude"), .step_seconds(step),
                              .stamps[[stamp]])
    .warn_outside(cover, call)
    result
  }, call)
  data.frame(date = as.Date(outcome$first_day + seq_along(outcome$value) - 1, origin = "1970-01-01"),
             daytime_cover = outcome$value)
}
