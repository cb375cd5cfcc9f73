# read_records() and fit_model() on small fixtures: against what the providers' units
# and the model say, and against quorvane-import's and quorvane-fit's own
# CSV on the same files when the build tree's commands are at hand.

ss <- extdata("SS_SOUID000456.txt")
cc <- extdata("CC_SOUID000457.txt")

test_that("read joins ECA&D's sunshine and cover as quorvane-import does", {
  series <- read_records("ecad", c(ss, cc))
  expect_identical(names(series),
                   c("station", "date", "sunshine_hours", "cloud_cover", "cloud_window"))
  expect_identical(series$station, rep("123", 9))
  expect_identical(series$date, as.Date(c("2012-02-26", "2012-02-27", "2012-02-28",
                                          "2012-02-29", "2012-03-01", "2012-03-02",
                                          "2012-03-03", "2012-03-04", "2012-06-21")))
  # 0.1 h / 10 and oktas / 8; the suspect (Q 1) and missing (Q 9) sunshine
  # and the 9 oktas of an obscured sky are NA.
  expect_identical(series$sunshine_hours, c(17, 0, 53, 81, NA, NA, 35, NA, 143) / 10)
  expect_identical(series$cloud_cover, c(6, 8, 4, 2, 1, 7, NA, 3, NA) / 8)
  expect_identical(series$cloud_window, rep("24h", 9))
  expect_match(attr(series, "summary"), "station 123: 9 days; sunshine 6 values, not kept: 1 missing, 1 suspect")
  kept <- read_records("ecad", c(ss, cc), keep_suspect = TRUE)
  expect_identical(kept$sunshine_hours[5], 112 / 10)
})

test_that("read gives the frame of quorvane-import's CSV", {
  skip_without_command("quorvane-import")
  out <- tempfile(fileext = ".csv")
  on.exit(unlink(out))
  run_command("quorvane-import", c("ecad", "-o", out, ss, cc))
  expected <- csv_frame(out, "station")
  expected$date <- as.Date(expected$date)
  got <- read_records("ecad", c(cc, ss))
  attr(got, "summary") <- NULL
  expect_identical(got, expected)
})

test_that("read takes GHCN-Daily's elements and hints at an unchosen cloudiness", {
  # Month lines of June 2014: days 1 and 2 given, the others -9999.
  dly_line <- function(element, first, second) {
    values <- c(first, second, rep(-9999, 29))
    paste0("USW00094728201406", element, paste0(sprintf("%5d", values), "   ", collapse = ""))
  }
  path <- tempfile(fileext = ".dly")
  on.exit(unlink(path))
  writeLines(c(dly_line("TSUN", 300, 45), dly_line("ACMH", 40, 100)), path)
  expect_warning(series <- read_records("ghcn", path),
                 "the files hold no ACSH line but 1 ACMH lines (cloud = \"ACMH\" takes them)",
                 fixed = TRUE)
  # A row for every day of the month the lines cover, 30 in June.
  expect_identical(series$date, seq(as.Date("2014-06-01"), as.Date("2014-06-30"), by = "day"))
  expect_identical(series$cloud_cover, rep(NA_real_, 30))
  expect_identical(series$cloud_window, rep("daytime", 30))
  series <- read_records("ghcn", path, cloud = "ACMH")
  expect_identical(series$station, rep("USW00094728", 30))
  expect_identical(series$sunshine_hours, c(300 / 60, 45 / 60, rep(NA, 28)))
  expect_identical(series$cloud_cover, c(40 / 100, 100 / 100, rep(NA, 28)))
  expect_identical(series$cloud_window, rep("24h", 30))
})

test_that("read refuses what quorvane-import refuses, with its message", {
  expect_error(read_records("ecad", c(ss, ss)), "the file is given twice")
  expect_error(read_records("ghcn", ss), "SS_SOUID000456.txt: line")
  expect_error(read_records("ecad", file.path(tempdir(), "none.txt")), "none.txt: cannot open")
  expect_error(read_records("csv", ss), "format: \"csv\" is no format: ecad, ghcn, dwd or knmi",
               fixed = TRUE)
  expect_error(read_records("ecad", ss, keep_flagged = TRUE), "keep_flagged is an option of the format ghcn")
  expect_error(read_records("ecad", ss, keep_suspect = NA), "keep_suspect: give TRUE or FALSE")
  expect_error(read_records("ecad", ss, cloud = "ACMH"), "cloud is an option of the format ghcn, not of ecad")
  expect_error(read_records("ghcn", ss, cloud = "ACXX"), "cloud: \"ACXX\" is not ACSH, ACSC, ACMH or ACMC",
               fixed = TRUE)
  expect_error(read_records("ecad", character(0)), "files: no file given")
  # The default element given by name is no option of another format.
  expect_identical(read_records("ecad", c(ss, cc), cloud = "ACSH"), read_records("ecad", c(ss, cc)))
})

# Two years at 54 N 9 E whose sunshine the model made with cylindrical
# clouds of beta 0.8, and a second station in the south with its own beta.
model_frame <- function() {
  days <- seq(as.Date("2005-01-01"), as.Date("2006-12-31"), by = "day")
  cover <- rep(c(0:8, 3, 5) / 8, length.out = length(days))
  north <- data.frame(station = "north", date = days, cloud_oktas = cover * 8,
                      sunshine_hours = sunshine_hours(cover, days, 54, 9, 0.8, 2))
  south <- data.frame(station = "south", date = days, cloud_oktas = cover * 8,
                      sunshine_hours = sunshine_hours(cover, days, -33.5, 151, 1.5, 2))
  rbind(north, south)
}
stations <- data.frame(name = c("north", "south"), lat_deg = c(54, -33), lat_min = c(0, 30),
                       lat_sec = 0, lon_deg = c(9, 151), lon_min = 0, lon_sec = 0)

test_that("a record the model made fits back to its shape and beta", {
  frame <- model_frame()
  table <- fit_model(frame, stations = stations, shapes = 2, models = "cloud_shape")
  # The shape's line, then the baselines', for each station.
  expect_identical(table$model, rep(c("cloud_shape", "one_minus_n", "power", "linear"), 2))
  shape <- table[table$model == "cloud_shape", ]
  expect_identical(shape$station, c("north", "south"))
  expect_identical(shape$period, c("all", "all"))
  expect_equal(shape$beta, c(0.8, 1.5), tolerance = 1e-6)
  expect_true(all(shape$rmse_percent < 1e-9))
  expect_identical(table$n, rep(730, 8))
  expect_true(all(is.na(table$best[table$model != "cloud_shape"])))
  # Every shape of both models, by season: 4 periods x (3 shapes of each
  # model, 3 baselines) a station; the cylindrical one fits best (or its
  # twin, the cuboidal at 4 beta / pi), and a best shape of each model.
  seasons <- fit_model(frame, stations = stations, by = "season")
  expect_identical(nrow(seasons), 72L)
  expect_identical(unique(seasons$period), c("DJF", "MAM", "JJA", "SON"))
  expect_identical(unique(seasons$model),
                   c("cloud_shape", "diurnal_shape", "one_minus_n", "power", "linear"))
  expect_type(seasons$best, "logical")
  expect_type(seasons$flags, "character")
  best <- seasons[which(seasons$best), ]
  expect_identical(nrow(best), 16L)
  expect_identical(c(sum(best$model == "cloud_shape"), sum(best$model == "diurnal_shape")),
                   c(8L, 8L))
  cloud <- best[best$model == "cloud_shape", ]
  expect_true(all(cloud$shape %in% c(1, 2)) && all(cloud$rmse_percent < 1e-9))
  # The shape by name; the stations named by the row names of six columns.
  expect_identical(plain(fit_model(frame, stations = stations, shapes = "cylindrical",
                                   models = "cloud_shape")), plain(table))
  named <- stations[2:7]
  row.names(named) <- stations$name
  expect_identical(plain(fit_model(frame, stations = named, shapes = 2, models = "cloud_shape")),
                   plain(table))
})

test_that("fit gives the frame of quorvane-fit's CSV on the same rows", {
  skip_without_command("quorvane-fit")
  frame <- model_frame()
  # Missing and out-of-range observations, and noise, so that the figures
  # are not all near 0.
  set.seed(3)
  frame$sunshine_hours <- pmax(0, frame$sunshine_hours + rnorm(nrow(frame), 0, 0.7))
  frame$cloud_oktas[c(5, 50, 900)] <- c(NA, 9, NA)
  frame$sunshine_hours[c(7, 1000)] <- c(NA, -1)
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  input <- file.path(dir, "in.csv")
  list_file <- file.path(dir, "st.txt")
  quorvane:::q_write_csv(quorvane:::.csv_columns(frame), names(frame), input)
  quorvane:::q_write_stations(stations$name, as.matrix(stations[2:7]), list_file)
  for (by in list(NULL, "month")) {
    out <- file.path(dir, "out.csv")
    run_command("quorvane-fit", c("--stations", list_file, if (!is.null(by)) c("--by", by),
                                  "-o", out, input))
    expected <- csv_frame(out, c("station", "period", "model", "flags"))
    # The table's yes and no as logical values, NA where it is empty (the
    # baselines).
    expect_setequal(expected$best, c("yes", "no", ""))
    expected$best <- ifelse(expected$best == "", NA, expected$best == "yes")
    got <- suppressWarnings(fit_model(frame, stations = list_file, by = by))
    expect_identical(plain(got), expected)
    expect_warning(fit_model(frame, stations = stations, by = by),
                   "frame: 5 of 1460 rows left out: 3 with a missing observation, 1 with a cover")
  }
})

test_that("models chooses the models as quorvane-fit's --models, to the bit", {
  skip_without_command("quorvane-fit")
  frame <- model_frame()
  set.seed(5)
  frame$sunshine_hours <- pmax(0, frame$sunshine_hours + rnorm(nrow(frame), 0, 0.7))
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  input <- file.path(dir, "in.csv")
  list_file <- file.path(dir, "st.txt")
  quorvane:::q_write_csv(quorvane:::.csv_columns(frame), names(frame), input)
  quorvane:::q_write_stations(stations$name, as.matrix(stations[2:7]), list_file)
  cases <- list(list("diurnal_shape", "diurnal_shape"), list("cloud_shape", "cloud_shape"),
                list(c("diurnal_shape", "cloud_shape"), "diurnal_shape,cloud_shape"))
  for (case in cases) {
    out <- file.path(dir, "out.csv")
    run_command("quorvane-fit", c("--stations", list_file, "--by", "season", "--models",
                                  case[[2]], "-o", out, input))
    expected <- csv_frame(out, c("station", "period", "model", "flags"))
    expected$best <- ifelse(expected$best == "", NA, expected$best == "yes")
    got <- suppressWarnings(fit_model(frame, stations = list_file, by = "season",
                                      models = case[[1]]))
    expect_identical(plain(got), expected, info = case[[2]])
    expect_setequal(got$model, c(strsplit(case[[2]], ",")[[1]], "one_minus_n", "power", "linear"))
  }
  # Each station and season has a beta of the model through the day, and
  # the methods show its best shape where it is fitted alone.
  diurnal <- suppressWarnings(fit_model(frame, stations = list_file, by = "season",
                                        models = "diurnal_shape"))
  expect_false(anyNA(diurnal$beta[diurnal$model == "diurnal_shape"]))
  expect_identical(nrow(coef(diurnal)), 8L)
  expect_match(capture.output(print(diurnal))[1], "(the model through the day)", fixed = TRUE)
  # Without cloud_shape lines, predict takes the model through the day or refuses.
  err <- tryCatch(predict(diurnal, frame), error = function(e) e)
  expect_s3_class(err, "quorvane_refusal")
  expect_identical(err$rule, "no_best_line")
})

test_that("fit refuses what quorvane-fit refuses, naming the frame's row", {
  frame <- data.frame(date = c("2014-06-21", "2014-06-22"), cloud_cover = c("0.5", "half"),
                      sunshine_hours = 5)
  site <- "46 3 0 14 30 0"
  expect_error(fit_model(frame, site = site),
               "frame: row 2: column 2 (cloud_cover): \"half\" is no number", fixed = TRUE)
  frame$cloud_cover <- 0.5
  frame$date[2] <- "2013-02-29"
  expect_error(fit_model(frame, site = site), "frame: row 2: column 1 (date): \"2013-02-29\" is no day",
               fixed = TRUE)
  expect_error(fit_model(frame["cloud_cover"], site = site), "frame: no \"date\" column", fixed = TRUE)
  expect_error(fit_model(frame), "frame: no site")
  # One row a day: a day given twice is a data error.
  frame$date[2] <- "2014-06-21"
  # Both rows named as the frame's rows, never as lines of a file.
  expect_error(fit_model(frame, site = site), "frame: row 2: 2014-06-21 is given already in row 1",
               fixed = TRUE)
  frame$date[2] <- "2014-06-22"
  dated <- data.frame(date = as.POSIXct("2014-06-21", tz = "UTC"), cloud_cover = 0.5,
                      sunshine_hours = 5)
  cases <- list(
    list(quote(fit_model(frame, site = site, stations = stations)),
         "site and stations: the site is given twice: give one"),
    list(quote(fit_model(frame, site = "46 3 0")), "site: \"46 3 0\" is not six numbers"),
    list(quote(fit_model(frame, site = c(46, 3, 0))),
         "site: c(46, 3, 0) is not six numbers (lat_deg lat_min lat_sec lon_deg lon_min lon_sec)"),
    list(quote(fit_model(frame, site = c(46, 3, NA, 14, 30, 0))), "site: NA is no number"),
    list(quote(fit_model(frame, site = site, shapes = 4)),
         "shapes: 4 is no cloud shape: give 1 (cuboidal), 2 (cylindrical) or 3 (semi-ellipsoidal)"),
    list(quote(fit_model(frame, site = site, shapes = c(1, 3))),
         "shapes: c(1, 3): give the three shapes (1, 2, 3) or one of them"),
    list(quote(fit_model(frame, site = site, shapes = c(1, 1, 2))),
         "shapes: c(1, 1, 2): give the three shapes (1, 2, 3) or one of them"),
    list(quote(fit_model(frame, site = site, shapes = "round")), "shapes: \"round\" is no cloud shape"),
    list(quote(fit_model(frame, site = site, by = "year")),
         "by: \"year\" is neither NULL, \"month\" nor \"season\""),
    list(quote(fit_model(frame, site = site, by = c("month", "season"))),
         "by: c(\"month\", \"season\") is neither NULL"),
    list(quote(fit_model(frame, site = site, beta_range = 1:3)),
         "beta_range: 1:3 is not two numbers (min, max)"),
    list(quote(fit_model(frame, site = site, beta_range = c(0, Inf))),
         "beta_range: c(0, Inf) is not two finite numbers"),
    list(quote(fit_model(frame, site = site, beta_range = c(2, 2))),
         "beta_range: c(2, 2): the minimum must be below the maximum"),
    list(quote(fit_model(frame, site = site, beta_range = c(-1e308, 1e308))),
         "beta_range: c(-1e+308, 1e+308) is too wide"),
    list(quote(fit_model(frame, site = site, models = "daily")),
         "models: \"daily\": give \"cloud_shape\", \"diurnal_shape\" or both, each once"),
    list(quote(fit_model(frame, site = site, models = character(0))), "models: character(0): give"),
    list(quote(fit_model(frame, site = site, models = c("cloud_shape", "cloud_shape"))),
         "models: c(\"cloud_shape\", \"cloud_shape\"): give"),
    list(quote(fit_model(frame, site = site, models = TRUE)), "models: TRUE: give"),
    list(quote(fit_model(as.list(frame), site = site)), "frame: a list, not a data frame"),
    list(quote(fit_model(dated, site = site)), "frame: column date holds date-times"),
    list(quote(fit_model(frame, stations = stations[1:5])),
         "stations: a data frame of 5 columns: give the name and the six numbers lat_deg"),
    list(quote(fit_model(frame, stations = cbind(stations[1], lat_deg = "54", stations[3:7]))),
         "stations: column lat_deg: \"54\" is no number"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = function(e) e)
    expect_s3_class(err, "error")
    expect_true(startsWith(conditionMessage(err), case[[2]]),
                info = paste(deparse(case[[1]]), "gave:", conditionMessage(err)))
    expect_identical(conditionCall(err)[[1]], quote(fit_model))
  }
  bad <- stations
  bad$name[2] <- "s/uth"
  frame$station <- "north"
  expect_error(fit_model(frame, stations = bad), "^stations: ")
})

test_that("a refusal is a classed condition naming the frame's row and R's arguments", {
  frame <- data.frame(date = c("2014-06-21", "2014-06-22"), cloud_cover = c("0.5", "half"),
                      sunshine_hours = 5)
  good <- transform(frame, cloud_cover = c(0.5, 0.25))
  south <- stations
  south$lat_deg[2] <- 95
  no_latitude <- "is no latitude (-90 to 90 degrees)"
  no_minute <- "is no arc minute (0 to below 60, or above -60 with degrees 0)"
  cases <- list(
    list(quote(fit_model(frame, site = "46 3 0 14 30 0")),
         "frame: row 2: column 2 (cloud_cover): \"half\" is no number (missing values: empty, NA, nan)",
         list(rule = "no_number", file = "frame", row = 2, line = 3, column = 2,
              field = "cloud_cover", value = "half", argument = NA_character_)),
    list(quote(fit_model(good)),
         paste("frame: no site: give site, or stations with a \"station\" column, or latitude",
               "and longitude columns"),
         list(rule = "no_site", file = "frame", row = NA_real_, line = 1)),
    list(quote(fit_model(good[c("date", "sunshine_hours")], site = "46 3 0 14 30 0")),
         "frame: no cloud column: give cloud_cover, cloud_oktas or cloud_percent",
         list(rule = "no_cloud_column", file = "frame")),
    list(quote(fit_model(cbind(good, latitude = 46, longitude = 14), site = "46 3 0 14 30 0")),
         "frame: the site is given twice: by the latitude and longitude columns and by site",
         list(rule = "site_twice", file = "frame")),
    list(quote(fit_model(good, site = "95 0 0 9 0 0")),
         paste("site: numbers 1-3 (lat_deg lat_min lat_sec): \"95 0 0\"", no_latitude),
         list(rule = "out_of_range", file = NA_character_, row = NA_real_, column = 1,
              field = "lat_deg lat_min lat_sec", value = "95 0 0", argument = "site")),
    list(quote(fit_model(good, site = c(46, 70, 0, 14, 30, 0))),
         paste("site: number 2 (lat_min): \"70\"", no_minute),
         list(rule = "out_of_range", column = 2, field = "lat_min", value = "70",
              argument = "site")),
    list(quote(fit_model(transform(good, station = "south"), stations = south)),
         paste("stations: row 2: fields 2-4 (lat_deg lat_min lat_sec): \"95 30 0\"", no_latitude),
         list(rule = "out_of_range", file = "stations", row = 2, line = 2)),
    list(quote(fit_model(transform(good, station = "east"), stations = stations)),
         "frame: row 1: column 4 (station): \"east\" is not in the station list stations",
         list(rule = "not_in_station_list", file = "frame", row = 1, value = "east")))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = function(e) e)
    info <- paste(deparse(case[[1]]), "gave:", conditionMessage(err))
    expect_identical(class(err), c("quorvane_refusal", "quorvane_error", "error", "condition"),
                     info = info)
    expect_identical(conditionMessage(err), case[[2]], info = info)
    expect_identical(conditionCall(err)[[1]], quote(fit_model), info = info)
    for (name in names(case[[3]]))
      expect_identical(err[[name]], case[[3]][[name]], info = paste(info, name))
    expect_false(grepl("--", conditionMessage(err), fixed = TRUE), info = info)
  }
})

test_that("a provider file's refusal names its file and line, and notes are classed", {
  path <- tempfile(fileext = ".dly")
  on.exit(unlink(path))
  line <- paste0("USW00094728201406TSUN", strrep("-9999   ", 31))
  writeLines(c(line, substr(sub("TSUN", "PRCP", line), 1, 90)), path)
  err <- tryCatch(read_records("ghcn", path), error = function(e) e)
  expect_s3_class(err, "quorvane_refusal")
  expect_identical(conditionMessage(err),
                   paste0(path, ": line 2: is 90 characters long, where a line of a GHCN-Daily ",
                          ".dly file has 266 to 269: the line is cut short"))
  expect_identical(err$file, path)
  expect_identical(err$line, 2)
  expect_identical(err$row, NA_real_)
  expect_identical(err$rule, "layout")
  frame <- data.frame(date = c("2014-06-21", "2014-06-22"), cloud_cover = c(0.5, NA),
                      sunshine_hours = 5)
  note <- tryCatch(fit_model(frame, site = "46 3 0 14 30 0", shapes = 1), warning = function(w) w)
  expect_identical(class(note), c("quorvane_note", "quorvane_warning", "warning", "condition"))
  expect_identical(conditionMessage(note),
                   "frame: 1 of 2 rows left out: 1 with a missing observation")
  expect_identical(note$rule, "rows_left_out")
})

test_that("-0 degrees are south and west, as 0 and negative minutes are", {
  frame <- data.frame(date = c("2014-06-21", "2014-12-21"), cloud_cover = c(0.5, 0.25),
                      sunshine_hours = c(7.5, 11))
  fitted <- function(site) plain(suppressWarnings(fit_model(frame, site = site, shapes = 1)))
  south <- fitted("0 -30 0 0 -30 0")
  expect_identical(fitted(c(-0, 30, 0, -0, 30, 0)), south)
  expect_identical(fitted("-0 30 0 -0 30 0"), south)
  expect_false(identical(fitted(c(0, 30, 0, 0, 30, 0))$beta, south$beta))
})
