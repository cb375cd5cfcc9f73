# daytime_cover() against a computation written out here: each value's
# interval in local solar time, its overlap with the model's sunrise to
# sunset of each local date (sunrise(), sunset()), the overlaps' weighted
# mean where they cover the whole daylight with values 0 to 1.

# The daytime cover of every date of `dates` by the rule, one day at a time.
daytime_by_hand <- function(cover, time, latitude, longitude, step, stamp, dates) {
  seconds <- as.numeric(time)
  lead <- switch(stamp, centre = step / 2, start = 0, end = step)
  wrapped <- if (longitude >= 180) longitude - 360 else if (longitude < -180) longitude + 360
             else longitude
  offset <- wrapped / 15
  vapply(seq_along(dates), function(k) {
    sunrise_hours <- sunrise(dates[k], latitude, longitude)
    sunset_hours <- sunset(dates[k], latitude, longitude)
    if (!(sunset_hours > sunrise_hours)) return(NA_real_)
    midnight <- as.numeric(dates[k]) * 86400
    start <- (seconds - lead - midnight) / 3600 + offset
    end <- start + step / 3600
    overlap <- pmax(0, pmin(end, sunset_hours) - pmax(start, sunrise_hours))
    meets <- overlap > 0
    if (any(meets & !(cover >= 0 & cover <= 1) | meets & is.na(cover))) return(NA_real_)
    if (abs(sum(overlap[meets]) - (sunset_hours - sunrise_hours)) > 1e-9) return(NA_real_)
    sum(overlap[meets] * cover[meets]) / sum(overlap[meets])
  }, numeric(1))
}

# The UTC dates of the middles of the first and last intervals.
middle_dates <- function(time, step, stamp) {
  lead <- switch(stamp, centre = step / 2, start = 0, end = step)
  middle <- as.numeric(time[c(1, length(time))]) - lead + step / 2
  seq(as.Date(floor(middle[1] / 86400), origin = "1970-01-01"),
      as.Date(floor(middle[2] / 86400), origin = "1970-01-01"), by = "day")
}

hours <- function(from, n, by = 1) {
  seq(as.POSIXct(from, tz = "UTC"), by = by * 3600, length.out = n)
}

test_that("the daytime cover is the overlap-weighted mean of the daylight's values", {
  set.seed(34)
  cases <- list(
    list(what = "hourly, central Europe", time = hours("2014-06-18", 24 * 6), latitude = 46.05,
         longitude = 14.5, step = 3600, steps = NULL),
    list(what = "3-hourly, southern hemisphere far east", time = hours("2014-12-18", 8 * 6, 3),
         latitude = -33.87, longitude = 151.2, step = 10800, steps = "3 hours"),
    list(what = "polar day and night", time = hours("2014-06-19", 24 * 4), latitude = 80,
         longitude = 20, step = 3600, steps = "1h"),
    list(what = "polar night", time = hours("2014-12-19", 24 * 4), latitude = 80,
         longitude = 20, step = 3600, steps = NULL),
    list(what = "the date line, ERA5's 0 to 360", time = hours("2014-03-18", 24 * 5),
         latitude = -12, longitude = 190, step = 3600, steps = NULL),
    list(what = "west, with gaps and missing values", time = hours("2014-09-20", 24 * 6)[-(40:45)],
         latitude = 40.7, longitude = -74, step = 3600, steps = NULL, missing = c(80, 100)))
  for (case in cases) {
    cover <- round(runif(length(case$time)), 3)
    if (!is.null(case$missing)) cover[case$missing] <- NA
    for (stamp in c("centre", "start", "end")) {
      info <- paste(case$what, stamp)
      got <- daytime_cover(cover, case$time, case$latitude, case$longitude, stamp = stamp,
                           step = case$steps)
      expect_identical(got$date, middle_dates(case$time, case$step, stamp), info = info)
      expected <- daytime_by_hand(cover, case$time, case$latitude, case$longitude, case$step,
                                  stamp, got$date)
      expect_equal(got$daytime_cover, expected, tolerance = 1e-12, info = info)
      if (case$what != "polar night") expect_false(all(is.na(got$daytime_cover)), info = info)
    }
  }
})

test_that("longitudes 0 to 360 and -180 to 180 give the same days, 180 as -180", {
  time <- hours("2014-03-18", 24 * 4)
  cover <- seq_along(time) %% 7 / 7
  for (pair in list(c(190, -170), c(359, -1), c(180, -180))) {
    expect_identical(daytime_cover(cover, time, 10, pair[1]), daytime_cover(cover, time, 10, pair[2]))
  }
})

test_that("a data frame of one station gives what its columns give", {
  time <- hours("2014-06-18", 24 * 3)
  cover <- (seq_along(time) %% 9) / 8
  expected <- daytime_cover(cover, time, 46.05, 14.5)
  hourly <- data.frame(valid_time = time, cloud_cover = cover, latitude = 46.05, longitude = 14.5)
  expect_identical(daytime_cover(hourly), expected)
  names(hourly)[2] <- "cover"
  expect_identical(daytime_cover(hourly[1:2], latitude = 46.05, longitude = 14.5), expected)
  hourly$time <- hourly$valid_time + 1800
  expect_identical(daytime_cover(hourly, time = "valid_time"), expected)
  # A time zone only shows the instant.
  expect_identical(daytime_cover(cover, as.POSIXct(format(time, tz = "Asia/Tokyo"), tz = "Asia/Tokyo"),
                                 46.05, 14.5), expected)
})

test_that("covers outside 0 to 1 count as missing, with one warning", {
  time <- hours("2014-06-18", 24 * 3)
  cover <- rep(0.5, length(time))
  cover[c(30, 31, 60)] <- c(50, -0.1, 1.5)
  warned <- tryCatch(daytime_cover(cover, time, 46.05, 14.5), warning = function(w) w)
  expect_s3_class(warned, "quorvane_note")
  expect_identical(conditionMessage(warned),
                   paste("cover: 3 of 72 values lie outside 0 to 1 and give NA: covers are",
                         "fractions from 0 to 1; a cover in percent needs / 100"))
  expect_identical(warned$rule, "cover_outside")
  got <- suppressWarnings(daytime_cover(cover, time, 46.05, 14.5))
  # Hours 30 and 31 fall in the daylight of the second day, hour 60 in the third's.
  expect_identical(is.na(got$daytime_cover), c(FALSE, TRUE, TRUE))
  expect_silent(daytime_cover(rep(0.5, length(time)), time, 46.05, 14.5))
})

test_that("wrong times, steps and sites stop with an argument error", {
  time <- hours("2014-06-18", 48)
  cover <- rep(0.5, 48)
  cases <- list(
    list(quote(daytime_cover(cover, as.Date(time), 46, 14)), "time: ", "time"),
    list(quote(daytime_cover(cover, format(time), 46, 14)), "time: \"2014-06-18", "time"),
    list(quote(daytime_cover(cover, rev(time), 46, 14)),
         "time[2]: the times do not increase strictly", "time"),
    list(quote(daytime_cover(cover, time + 0.5, 46, 14)),
         "time[1]: a time with a fraction of a second", "time"),
    list(quote(daytime_cover(cover[-1], time, 46, 14)), "time: 48 times for 47 covers", "time"),
    list(quote(daytime_cover(cover, time, 46, 14, step = 3600)),
         "step: 3600 is no duration: give \"1 hour\", \"3h\" or a difftime", "step"),
    list(quote(daytime_cover(cover, time, 46, 14, step = "2 hours")),
         "step: 7200 seconds is longer than the 3600 seconds between two times", "step"),
    list(quote(daytime_cover(cover, time, 46, 14, step = "1 fortnight")), "step: ", "step"),
    list(quote(daytime_cover(cover[1], time[1], 46, 14)),
         "step: one time has no spacing to take a step from", "step"),
    list(quote(daytime_cover(cover, time, 46, 14, stamp = "middle")),
         "stamp: \"middle\" is none of \"centre\", \"start\", \"end\"", "stamp"),
    list(quote(daytime_cover(cover, time, 95, 14)),
         "latitude: 95 is no latitude (-90 to 90 degrees)", "latitude"),
    list(quote(daytime_cover(cover, time, 46, c(14, 15))),
         "longitude: give the station's longitude, one number", "longitude"),
    list(quote(daytime_cover(replace(cover, 3, Inf), time, 46, 14)),
         "cover[3]: Inf is no finite number", "cover"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = function(e) e)
    info <- paste(deparse(case[[1]]), "gave:", conditionMessage(err))
    expect_s3_class(err, "quorvane_argument_error")
    expect_true(startsWith(conditionMessage(err), case[[2]]), info = info)
    expect_identical(err$argument, case[[3]], info = info)
    expect_identical(conditionCall(err)[[1]], quote(daytime_cover), info = info)
  }
  # A step shorter than the spacing leaves gaps: no day is covered whole.
  expect_true(all(is.na(daytime_cover(cover, time, 46, 14, step = "30 min")$daytime_cover)))
  expect_identical(daytime_cover(cover, time, 46, 14, step = as.difftime(1, units = "hours")),
                   daytime_cover(cover, time, 46, 14))
})
