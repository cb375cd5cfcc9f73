# The model's functions against values the C++ tests and the guide pin,
# and against the model's formulas computed here.

test_that("the guide's row of quorvane-series comes back to the bit", {
  # quorvane-series --site "54 0 0 9 0 0" --beta 0.5 --shape 1, 2005-01-01,
  # 7.6 oktas and 0.1 h of sunshine: the example line of the guide's series page.
  d <- "2005-01-01"
  expect_identical(day_of_year(d), 1)
  expect_identical(sunrise(d, 54, 9), exact("8.382971321238099"))
  expect_identical(sunset(d, 54, 9), exact("15.617028678761901"))
  expect_identical(day_length(d, 54, 9), exact("7.234057357523804"))
  expect_identical(shape_factor(d, 54, 9, 0.5, 1), exact("1.5762027376877121"))
  cover <- exact("7.6") / 8
  expect_identical(sunshine_percent(cover, d, 54, 9, 0.5, 1), exact("0.8898421202521263"))
  expect_identical(sunshine_hours(cover, d, 54, 9, 0.5, 1), exact("0.06437168937044453"))
  p <- 100 * exact("0.1") / day_length(d, 54, 9)
  expect_identical(p, exact("1.3823501122229103"))
  expect_identical(cloud_cover(p, d, 54, 9, 0.5, 1), exact("0.93"))
  expect_identical(cloud_cover_continuous(p, d, 54, 9, 0.5, 1), exact("0.9338787779635479"))
  # The same row as a Date.
  expect_identical(sunshine_percent(cover, as.Date(d), 54, 9, 0.5, 1), exact("0.8898421202521263"))
})

test_that("the equator at the equinox is the model's formulas (cover2sd's test)", {
  # J = 80 and latitude 0: sunrise at 6 h, and the cuboidal factor
  # 1 - tan(z) beta with z = -cos(C2) cos(delta).
  pi <- 3.141592653589793
  delta <- sin((80 - 81) * 360 / 365.245 * pi / 180) * 23.44 * pi / 180
  C2 <- sin(0) * 0.17 - sin(72 * 2 * pi / 355) * 0.129
  tz <- tan(-cos(C2) * cos(delta))
  beta <- c(0, 0.1, 0.2)
  d <- "2014-03-21"
  expect_identical(day_of_year(d), 80)
  expect_identical(sprintf("%.2f", c(sunrise(d, 0, 0), sunset(d, 0, 0), day_length(d, 0, 0))),
                   c("6.00", "18.00", "12.00"))
  expect_equal(shape_factor(d, 0, 0, beta, 1), 1 - tz * beta, tolerance = 1e-15)
  expect_identical(sprintf("%.1f", sunshine_percent(0.1, d, 0, 0, beta, 1)),
                   sprintf("%.1f", 100 * 0.9^(1 - tz * beta)))
  expect_identical(sprintf("%.1f", sunshine_hours(0.1, d, 0, 0, beta, 1)),
                   sprintf("%.1f", 12 * 0.9^(1 - tz * beta)))
})

# The cover sd2cover writes for sunshine `SD`: of its fine table (covers
# 0.00 to 0.99, accumulated in steps of 0.01, each percentage written with
# one decimal) the line nearest to SD, the first of equals.
sd2cover_cover <- function(SD, date, latitude, longitude, beta, shape) {
  covers <- Reduce(`+`, rep(0.01, 99), accumulate = TRUE, 0)
  percent <- sunshine_percent(covers, date, latitude, longitude, beta, shape)
  fine <- exact(sprintf("%.1f", percent))
  exact(sprintf("%.2f", covers[which.min(abs(fine - SD))]))
}

# The rows of the C++ series test: north and south, polar day and night,
# 29 February, the equator, covers 0 and 1, each shape, sunshine above the
# day length; sunshine in percent of the day length or in hours.
rows <- data.frame(
  what = c("north, summer", "south, summer", "south, winter", "polar day",
           "polar night, north", "polar night, south", "29 February",
           "equator, cover 0, the whole day", "cover 1, no sunshine",
           "sunshine above the day length"),
  latitude = c(46.05, -33 - 52 / 60, -33 - 52 / 60, 78 + 55 / 60, 78 + 55 / 60, -78, 46.05, 0,
               52.1, 46.05),
  longitude = c(14.5, 151.2, 151.2, 11 + 56 / 60, 11 + 56 / 60, -70, 14.5, 0, 5 + 11 / 60, 14.5),
  date = c("2014-06-21", "2014-12-21", "1999-06-21", "2014-06-21", "2014-12-21", "2014-06-21",
           "2012-02-29", "2014-03-21", "1955-11-02", "2014-06-21"),
  beta = c(0.5, 0.8, 0.25, 0.3, 0.3, 0.3, 0.7, 1, 0.4, 0.5),
  shape = c(1, 3, 2, 2, 1, 3, 2, 3, 1, 1),
  cover = c(0.37, 5 / 8, 0.625, 0.6, 0.5, 0.5, 0.2, 0, 1, 0.1),
  hours = c(7.5, 7, NA, 10.2, 0, NA, 6.1, 12, 0, 16.5),
  percent = c(NA, NA, 45.5, NA, NA, 0, NA, NA, NA, NA))

test_that("every kind of row gives what the model's rules say", {
  before <- c(0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334)
  for (i in seq_len(nrow(rows))) {
    r <- rows[i, ]
    info <- r$what
    month <- as.integer(substr(r$date, 6, 7))
    day <- as.integer(substr(r$date, 9, 10))
    expect_identical(day_of_year(r$date), before[month] + day, info = info)
    DAY1 <- day_length(r$date, r$latitude, r$longitude)
    E <- shape_factor(r$date, r$latitude, r$longitude, r$beta, r$shape)
    X_per <- sunshine_percent(r$cover, r$date, r$latitude, r$longitude, r$beta, r$shape)
    X2 <- sunshine_hours(r$cover, r$date, r$latitude, r$longitude, r$beta, r$shape)
    polar_night <- grepl("polar night", info)
    expect_identical(DAY1 == 0, polar_night, info = info)
    if (grepl("polar day", info)) expect_identical(DAY1, 24, info = info)
    if (polar_night) {
      expect_identical(X_per, NA_real_, info = info)
      expect_identical(X2, 0, info = info)
    } else {
      # Simpson's rule over a constant: 100 (1 - N)^E up to rounding.
      expect_equal(X_per, 100 * (1 - r$cover)^E, tolerance = 1e-9, info = info)
      expect_equal(X2, DAY1 * X_per / 100, tolerance = 1e-9, info = info)
      if (r$cover == 1) expect_identical(c(X_per, X2), c(0, 0), info = info)
    }
    SD <- if (is.na(r$hours)) r$percent else 100 * r$hours / DAY1
    cover <- cloud_cover(SD, r$date, r$latitude, r$longitude, r$beta, r$shape)
    continuous <- cloud_cover_continuous(SD, r$date, r$latitude, r$longitude, r$beta, r$shape)
    if (polar_night) {
      expect_identical(c(cover, continuous), c(NA_real_, NA_real_), info = info)
      next
    }
    expect_identical(continuous, 1 - (SD / 100)^(1 / E), info = info)
    expect_identical(cover, sd2cover_cover(SD, r$date, r$latitude, r$longitude, r$beta, r$shape),
                     info = info)
    if (SD > 100) {
      expect_identical(cover, 0, info = info)
      expect_lt(continuous, 0)
    }
  }
})

test_that("29 February computes as day 29 of month 2, the day 1 March is", {
  args <- list(0.3, c("2012-02-29", "2013-03-01", "2012-03-01"), -41.3, 174.8, 0.6, 2)
  values <- do.call(sunshine_hours, args)
  expect_identical(values[1], values[2])
  expect_identical(values[1], values[3])
  expect_identical(day_of_year(args[[2]]), c(60, 60, 60))
})

test_that("covers come back from their own sunshine (the series' round trip)", {
  covers <- seq(0, 1, by = 0.05)
  for (shape in 1:3) {
    hours <- sunshine_hours(covers, "2014-04-10", 46.05, 14.5, 0.4, shape)
    p <- 100 * hours / day_length("2014-04-10", 46.05, 14.5)
    expect_equal(cloud_cover_continuous(p, "2014-04-10", 46.05, 14.5, 0.4, shape), covers,
                 tolerance = 1e-9)
  }
})

test_that("NA gives NA; covers outside 0 to 1 and negative sunshine give NA", {
  d <- "2014-06-21"
  expect_identical(suppressWarnings(sunshine_percent(c(NA, 0.5, -0.1, 1.1, NaN), d, 46, 14, 0.5,
                                                    1), classes = "quorvane_note")[-2],
                   rep(NA_real_, 4))
  expect_identical(sunshine_hours(0.5, c(d, NA), 46, 14, 0.5, 1)[2], NA_real_)
  expect_identical(sunrise(as.Date(c(d, NA)), 46, 14)[2], NA_real_)
  expect_identical(shape_factor(d, 46, 14, NA, 1), NA_real_)
  expect_identical(shape_factor(d, 46, 14, 0.5, NA), NA_real_)
  expect_identical(sunset(d, NA, 14), NA_real_)
  expect_identical(cloud_cover(c(-1, NA), d, 46, 14, 0.5, 1), c(NA_real_, NA_real_))
  expect_identical(cloud_cover_continuous(-0.5, d, 46, 14, 0.5, 1), NA_real_)
})

test_that("arguments recycle as R's arithmetic does, keeping names and dimensions", {
  d <- c("2014-01-15", "2014-07-15")
  lat <- c(-40, 0, 40, 60)
  got <- sunshine_hours(0.5, d, lat, 10, 0.5, 2)
  one <- mapply(function(date, latitude) sunshine_hours(0.5, date, latitude, 10, 0.5, 2),
                rep(d, 2), lat, USE.NAMES = FALSE)
  expect_identical(got, one)
  expect_identical(sunshine_percent(numeric(0), d, 46, 14, 0.5, 1), numeric(0))
  expect_identical(day_of_year(character(0)), numeric(0))
  named <- sunrise(c(jan = "2014-01-15", jul = "2014-07-15"), 46, 14)
  expect_identical(names(named), c("jan", "jul"))
  m <- matrix(c(0, 0.25, 0.5, 0.75, 1, 0.1), 2, dimnames = list(c("a", "b"), NULL))
  shaped <- sunshine_percent(m, "2014-06-21", 46, 14, 0.5, 3)
  expect_identical(dim(shaped), c(2L, 3L))
  expect_identical(dimnames(shaped), dimnames(m))
  expect_identical(as.vector(shaped), sunshine_percent(as.vector(m), "2014-06-21", 46, 14, 0.5, 3))
})

test_that("bad input stops with an error naming the argument and the value", {
  d <- "2014-06-21"
  cases <- list(
    list(quote(sunshine_percent(0.5, d, 46, 14, 0.5, 4)),
         "shape: 4 is no cloud shape: give 1 (cuboidal), 2 (cylindrical) or 3 (semi-ellipsoidal)"),
    list(quote(shape_factor(d, 46, 14, 0.5, c(1, 2.5))), "shape[2]: 2.5 is no cloud shape"),
    list(quote(cloud_cover(50, d, 46, 14, 0.5, 0)), "shape: 0 is no cloud shape"),
    list(quote(sunrise("2013-02-29", 46, 14)), "date: \"2013-02-29\" is no day of the calendar"),
    list(quote(sunset(c(d, "2014-04-31"), 46, 14)), "date[2]: \"2014-04-31\" is no day of the calendar"),
    list(quote(day_of_year("21.06.2014")), "date: \"21.06.2014\" is no date: write YYYY-MM-DD or YYYYMMDD"),
    list(quote(day_length(d, 90.5, 14)), "latitude: 90.5 is no latitude (-90 to 90 degrees)"),
    list(quote(day_length(d, c(0, -91), 14)), "latitude[2]: -91 is no latitude (-90 to 90 degrees)"),
    list(quote(day_length(d, 46, 361)), "longitude: 361 is no longitude (-360 to 360 degrees)"),
    list(quote(sunrise(d, NA, c(0, -400))), "longitude[2]: -400 is no longitude (-360 to 360 degrees)"),
    list(quote(shape_factor(d, 46, 14, Inf, 1)), "beta: Inf is no finite number"),
    list(quote(sunshine_hours(-Inf, d, 46, 14, 0.5, 1)), "cover: -Inf is no finite number"),
    list(quote(sunshine_hours(1:3 / 4, c(d, d), 46, 14, 0.5, 1)),
         "the lengths do not recycle: cover has 3 values, date has 2 values"),
    list(quote(sunshine_hours("0.5", d, 46, 14, 0.5, 1)), "cover: \"0.5\" is no number"),
    list(quote(sunset(d, c(NA, TRUE), 14)), "latitude: TRUE is no number"),
    list(quote(sunrise(d, 46, factor(14))), "longitude: \"14\" is no number"),
    list(quote(sunrise(20140621, 46, 14)),
         "date: 20140621 is no date: give Date values or \"YYYY-MM-DD\" texts"),
    list(quote(sunrise(as.POSIXct(d, tz = "UTC"), 46, 14)),
         "date: date-times are no dates: give Date values or \"YYYY-MM-DD\" texts"),
    list(quote(shape_factor(d, 46, 14, 0.5, c("cuboidal", "cubic"))),
         "shape[2]: \"cubic\" is no cloud shape: give 1 (cuboidal), 2 (cylindrical) or 3"),
    list(quote(sunshine_percent(0.5, d, 46, 14, 0.5, 1, diurnal = "yes")),
         "diurnal: give TRUE or FALSE"),
    list(quote(cloud_cover(50, d, 46, 14, 0.5, 1, diurnal = c(TRUE, FALSE))),
         "diurnal: give TRUE or FALSE"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = function(e) e)
    info <- paste(deparse(case[[1]]), "gave:", conditionMessage(err))
    expect_identical(class(err), c("quorvane_argument_error", "quorvane_error", "error",
                                   "condition"), info = info)
    expect_true(grepl(case[[2]], conditionMessage(err), fixed = TRUE), info = info)
    # The error names the user's call, and the argument where it is one.
    expect_identical(conditionCall(err)[[1]], case[[1]][[1]])
    named <- sub("^([a-z_]+).*", "\\1", case[[2]])
    expect_identical(err$argument, if (startsWith(case[[2]], "the lengths")) NA_character_
                                   else named, info = info)
  }
  # A bad value is refused even where its row holds an NA.
  expect_error(sunshine_hours(NA, d, 46, 14, 0.5, 7), "shape: 7")
})

test_that("shapes by name and dates as factors are taken as the Python package takes them", {
  d <- "2014-06-21"
  codes <- shape_factor(d, 46.05, 14.5, 0.5, 1:3)
  expect_identical(shape_factor(d, 46.05, 14.5, 0.5, c("cuboidal", " Cylindrical ",
                                                       "SEMI-ELLIPSOIDAL")), codes)
  expect_identical(shape_factor(d, 46.05, 14.5, 0.5, factor(c("cuboidal", "cylindrical",
                                                              "semi-ellipsoidal"))), codes)
  expect_identical(shape_factor(d, 46.05, 14.5, 0.5, c("cylindrical", NA)), c(codes[2], NA))
  expect_identical(sunrise(factor(c(d, "2014-12-21", d)), 46, 14),
                   sunrise(c(d, "2014-12-21", d), 46, 14))
})

test_that("shape codes as texts and factors are the codes; logical values are no shapes", {
  d <- "2014-06-21"
  codes <- shape_factor(d, 46.05, 14.5, 0.5, 1:3)
  expect_identical(shape_factor(d, 46.05, 14.5, 0.5, c("1", " 2", "3 ")), codes)
  expect_identical(shape_factor(d, 46.05, 14.5, 0.5, factor(c(1, 2, 3))), codes)
  expect_identical(shape_factor(d, 46.05, 14.5, 0.5, factor(c("3", "1"), levels = c("3", "1"))),
                   codes[c(3, 1)])
  cases <- list(list(TRUE, "shape: TRUE is no number"),
                list(factor("4"), "shape: \"4\" is no cloud shape: give 1 (cuboidal)"),
                list(c("1", "1.0"), "shape[2]: \"1.0\" is no cloud shape"))
  for (case in cases) {
    err <- tryCatch(shape_factor(d, 46.05, 14.5, 0.5, case[[1]]), error = function(e) e)
    expect_s3_class(err, "quorvane_argument_error")
    expect_true(startsWith(conditionMessage(err), case[[2]]), info = conditionMessage(err))
  }
  expect_identical(plain(suppressWarnings(fit_model(
    data.frame(date = c(d, "2015-06-21"), cloud_oktas = c(2, 6), sunshine_hours = c(11, 5)),
    site = "46 3 0 14 30 0", shapes = factor("2")))),
    plain(suppressWarnings(fit_model(
      data.frame(date = c(d, "2015-06-21"), cloud_oktas = c(2, 6), sunshine_hours = c(11, 5)),
      site = "46 3 0 14 30 0", shapes = 2))))
})

test_that("covers outside 0 to 1 give NA and one warning a call, counting them", {
  d <- "2014-06-21"
  covers <- matrix(c(0.5, 50, 80, NA, -0.2, 1), 2)
  warned <- list()
  got <- withCallingHandlers(sunshine_hours(covers, d, 46, 14, 0.5, 1),
                             warning = function(w) {
                               warned[[length(warned) + 1]] <<- w
                               invokeRestart("muffleWarning")
                             })
  expect_length(warned, 1)
  w <- warned[[1]]
  expect_identical(class(w), c("quorvane_note", "quorvane_warning", "warning", "condition"))
  expect_identical(conditionMessage(w),
                   paste("cover: 3 of 6 values lie outside 0 to 1 and give NA: covers are",
                         "fractions from 0 to 1; a cover in percent needs / 100"))
  expect_identical(w$rule, "cover_outside")
  expect_identical(w$argument, "cover")
  expect_identical(conditionCall(w)[[1]], quote(sunshine_hours))
  expect_identical(is.na(got), is.na(covers) | covers < 0 | covers > 1)
  expect_identical(dim(got), dim(covers))
  expect_warning(sunshine_percent(100, d, 46, 14, 0.5, 1), "cover: 1 of 1 values",
                 class = "quorvane_note")
  # Covers 0 to 1 and NA, and the inverse functions' percentages, say nothing.
  expect_silent(sunshine_percent(c(0, 1, NA, 0.25), d, 46, 14, 0.5, 1))
  expect_silent(cloud_cover(c(150, -5), d, 46, 14, 0.5, 1))
})

test_that("a Date's month and day are the calendar's, whatever the day count", {
  # Every day of 1600 to 2400 and some far off, fractions rounded down,
  # against R's own calendar (as.POSIXlt).
  days <- c(seq(-135140, 157000, by = 1), -1e6 - 0.5, 2.9e6 + 0.75, -0.25, 59.999)
  dates <- structure(days, class = "Date")
  parts <- quorvane:::q_days_parts(dates)
  calendar <- as.POSIXlt(dates, tz = "UTC")
  expect_identical(parts$month, calendar$mon + 1L)
  expect_identical(parts$day, calendar$mday)
  odd <- quorvane:::q_days_parts(structure(c(NA, NaN, Inf, -Inf, 1e12, 5L), class = "Date"))
  expect_identical(odd$month, c(rep(NA_integer_, 5), 1L))
  expect_identical(odd$day, c(rep(NA_integer_, 5), 6L))
  expect_identical(day_of_year(structure(c(-1, 59.5, NA), class = "Date")), c(365, 60, NA))
})
