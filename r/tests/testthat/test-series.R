# Thousands of rows against quorvane-series run on the same rows: every
# value the same double, every empty field NA.  Needs the build tree's
# commands (QUORVANE_BIN, as tools/check.sh sets it).

test_that("random rows are the doubles quorvane-series writes", {
  skip_without_command("quorvane-series")
  set.seed(26)
  n <- 3000
  days <- as.Date("2011-01-01") + sample(0:(4 * 366), n, replace = TRUE)
  days[1:40] <- as.Date(c("2012-02-29", "2016-02-29", "2014-03-21", "2014-06-21",
                          "2014-12-21", "2014-09-22", "2014-01-01", "2014-12-31"))
  latitude <- runif(n, -90, 90)
  latitude[41:200] <- sample(c(-90, -89.5, -78, -70, 66.6, 70, 78.9, 90, 0), 160, replace = TRUE)
  longitude <- runif(n, -180, 180)
  beta <- round(runif(n, -2, 10), sample(0:3, n, replace = TRUE))
  shape <- sample(1:3, n, replace = TRUE)
  cover <- sample(c(0, 1, 1.05, -0.05, NA, runif(20)), n, replace = TRUE)
  cover[201:260] <- sample(0:8, 60, replace = TRUE) / 8
  sunshine <- sample(c(0, 100, 130, -1, NA, runif(20, 0, 100)), n, replace = TRUE)
  text <- function(x) ifelse(is.na(x), "", sprintf("%.17g", x))
  input <- tempfile(fileext = ".csv")
  on.exit(unlink(input))
  writeLines(c("date,latitude,longitude,beta,shape,cloud_cover,sunshine_percent",
               paste(format(days), text(latitude), text(longitude), text(beta), shape,
                     text(cover), text(sunshine), sep = ",")), input)
  output <- tempfile(fileext = ".csv")
  on.exit(unlink(output), add = TRUE)
  run_command("quorvane-series", c("-o", output, input))
  series <- csv_frame(output, "note")
  expect_identical(nrow(series), as.integer(n))
  args <- list(days, latitude, longitude, beta, shape)
  expect_identical(day_of_year(days), series$day_of_year)
  expect_identical(sunrise(days, latitude, longitude), series$sunrise_hours)
  expect_identical(sunset(days, latitude, longitude), series$sunset_hours)
  expect_identical(day_length(days, latitude, longitude), series$day_length_hours)
  expect_identical(do.call(shape_factor, args), series$shape_factor)
  # The covers outside 0 to 1 among them are noted (one warning a call).
  forward <- function(f) suppressWarnings(do.call(f, c(list(cover), args)), classes = "quorvane_note")
  expect_identical(forward(sunshine_percent), series$model_sunshine_percent)
  expect_identical(forward(sunshine_hours), series$model_sunshine_hours)
  expect_identical(do.call(cloud_cover, c(list(sunshine), args)), series$model_cloud_cover)
  expect_identical(do.call(cloud_cover_continuous, c(list(sunshine), args)),
                   series$model_cloud_cover_continuous)
  # The rows cover what they should: polar nights and days, empty values.
  expect_true(any(series$day_length_hours == 0) && any(series$day_length_hours == 24))
  expect_true(anyNA(series$model_sunshine_percent) && anyNA(series$model_cloud_cover))

  # The same rows through the day: quorvane-series --diurnal and diurnal = TRUE.
  run_command("quorvane-series", c("--diurnal", "-o", output, input))
  through <- csv_frame(output, "note")
  expect_identical(do.call(shape_factor, c(args, diurnal = TRUE)), through$shape_factor)
  expect_identical(do.call(sunshine_percent, c(list(cover), args, diurnal = TRUE)),
                   through$model_sunshine_percent)
  expect_identical(do.call(sunshine_hours, c(list(cover), args, diurnal = TRUE)),
                   through$model_sunshine_hours)
  expect_identical(do.call(cloud_cover, c(list(sunshine), args, diurnal = TRUE)),
                   through$model_cloud_cover)
  expect_identical(do.call(cloud_cover_continuous, c(list(sunshine), args, diurnal = TRUE)),
                   through$model_cloud_cover_continuous)
  # Rows refused through the day are NA, and no percentage exceeds 100.
  expect_true(any(grepl("shape factor below 0 during the day", through$note)))
  expect_true(max(through$model_sunshine_percent, na.rm = TRUE) <= 100)
  expect_false(isTRUE(all.equal(through$shape_factor, series$shape_factor)))
})
