# What R users expect of the package: fit_model()'s class and methods, the
# model of a fit on new rows (predict), rename, the stations' coordinates
# of read_records() taken by fit_model(), the columns a fit ignores, and
# warnings where a call gives nothing.

# Two years at two sites whose sunshine the model made with each season's
# own cloud: cylindrical beta 0.8 in winter and summer, cuboidal 0.3 in
# spring and autumn at "north"; semi-ellipsoidal beta 1.5 all year at
# "south".
season_frame <- function() {
  days <- seq(as.Date("2005-01-01"), as.Date("2006-12-31"), by = "day")
  cover <- rep(c(0:8, 3, 5) / 8, length.out = length(days))
  month <- as.integer(format(days, "%m"))
  winter_summer <- month %in% c(12, 1, 2, 6, 7, 8)
  north_hours <- ifelse(winter_summer, sunshine_hours(cover, days, 54, 9, 0.8, 2),
                        sunshine_hours(cover, days, 54, 9, 0.3, 1))
  rbind(data.frame(station = "north", date = days, cloud_oktas = cover * 8,
                   sunshine_hours = north_hours),
        data.frame(station = "south", date = days, cloud_oktas = cover * 8,
                   sunshine_hours = sunshine_hours(cover, days, -33.5, 151, 1.5, 3)))
}
sites <- data.frame(name = c("north", "south"), lat_deg = c(54, -33), lat_min = c(0, 30),
                    lat_sec = 0, lon_deg = c(9, 151), lon_min = 0, lon_sec = 0)

test_that("fit_model's table is a quorvane_fit with print, summary and coef", {
  fitted <- fit_model(season_frame(), stations = sites, by = "season")
  expect_s3_class(fitted, c("quorvane_fit", "data.frame"), exact = TRUE)
  expect_identical(class(as.data.frame(fitted)), "data.frame")
  # The best lines of the programs' model (which print, summary and coef
  # show) hold the clouds the sunshine was made with (shapes 1 and 2 may
  # swap, as twins: cuboidal at 4 beta / pi).
  best <- fitted[which(fitted$best & fitted$model == "cloud_shape"), ]
  north <- best[best$station == "north", ]
  expect_identical(north$period, c("DJF", "MAM", "JJA", "SON"))
  expect_true(all(best$rmse_percent < 1e-9))
  coefficients <- coef(fitted)
  expect_identical(dimnames(coefficients),
                   list(paste(best$station, best$period), c("shape", "beta")))
  expect_identical(unname(coefficients[, "beta"]), best$beta)
  expect_identical(unname(coefficients["south DJF", "shape"]), 3)
  expect_equal(unname(coefficients["south DJF", "beta"]), 1.5, tolerance = 1e-6)
  shown <- capture.output(print(fitted))
  expect_identical(shown[1], "quorvane fit: 2 stations, by season, shapes 1, 2, 3")
  expect_length(shown, 2 + 1 + 8)
  summarised <- summary(fitted)
  expect_s3_class(summarised, "summary.quorvane_fit")
  expect_identical(nrow(summarised), 8L)
  one_minus_n <- fitted[fitted$model == "one_minus_n", ]
  expect_identical(summarised$rmse_one_minus_n, one_minus_n$rmse_percent)
  expect_true(any(grepl("rmse_linear", capture.output(print(summarised)))))
  # A fit of one site over the whole record names its period alone.
  one <- suppressWarnings(fit_model(season_frame()[1:100, -1], site = "54 0 0 9 0 0", shapes = 2))
  expect_identical(rownames(coef(one)), "all")
  expect_identical(capture.output(print(one))[1], "quorvane fit: one site, the whole record, shape 2")
})

test_that("predict gives the model of each row's station and season", {
  frame <- season_frame()
  fitted <- fit_model(frame, stations = sites, by = "season")
  new <- data.frame(station = rep(c("north", "south"), each = 4),
                    date = rep(as.Date(c("2010-01-10", "2010-04-10", "2010-07-10", "2010-10-10")), 2),
                    cloud_cover = c(0.1, 0.3, 0.6, 0.9, 0.2, 0.4, 0.5, 1))
  best <- fitted[which(fitted$best & fitted$model == "cloud_shape"), ]
  season <- c("DJF", "MAM", "JJA", "SON")[c(1, 2, 3, 4)]
  line <- match(paste(new$station, season), paste(best$station, best$period))
  latitude <- ifelse(new$station == "north", 54, -33.5)
  longitude <- ifelse(new$station == "north", 9, 151)
  # -33 30 0 is -33.5 to the bit (30 / 60 is exact), so the degrees give the
  # same day as the station list's six numbers.
  expect_identical(predict(fitted, new),
                   sunshine_hours(new$cloud_cover, new$date, latitude, longitude,
                                  best$beta[line], best$shape[line]))
  expect_identical(predict(fitted, new, type = "percent"),
                   sunshine_percent(new$cloud_cover, new$date, latitude, longitude,
                                    best$beta[line], best$shape[line]))
  new$sunshine_hours <- c(2, 5, 9, 3, 12, 8, 1, 0)
  percent <- 100 * new$sunshine_hours / day_length(new$date, latitude, longitude)
  expect_identical(predict(fitted, new, type = "cover"),
                   cloud_cover(percent, new$date, latitude, longitude, best$beta[line],
                               best$shape[line]))
  # A station the fit does not know, a missing cover: NA.
  new$station[1] <- "east"
  new$cloud_cover[2] <- NA
  sites_east <- rbind(sites, data.frame(name = "east", lat_deg = 0, lat_min = 0, lat_sec = 0,
                                        lon_deg = 0, lon_min = 0, lon_sec = 0))
  got <- predict(fitted, new, stations = sites_east)
  expect_identical(predict(structure(fitted, input = list(stations = sites_east)), new), got)
  expect_identical(is.na(got), c(TRUE, TRUE, rep(FALSE, 6)))
  # Without the fit's station list the row's station is refused as the fit
  # refuses it, the rows named as newdata's.
  err <- tryCatch(predict(fitted, new), error = function(e) e)
  expect_s3_class(err, "quorvane_refusal")
  expect_identical(conditionMessage(err),
                   "newdata: row 1: column 1 (station): \"east\" is not in the station list stations")
  expect_identical(conditionCall(err)[[1]], quote(predict.quorvane_fit))
  expect_error(predict(fitted, new[c("station", "date", "sunshine_hours")]),
               "newdata: no cloud column: give cloud_cover, cloud_oktas or cloud_percent",
               class = "quorvane_refusal")
  expect_error(predict(fitted), "newdata: give the rows to model", class = "quorvane_argument_error")
  expect_error(predict(fitted, new, type = "days"), "type: \"days\" is none of",
               class = "quorvane_argument_error")
  broken <- fitted
  broken$period[1] <- "summer"
  expect_error(predict(broken, new[-1, ]),
               "object: row 1: \"summer\" is no period of a table of fits",
               class = "quorvane_argument_error")
})

test_that("predict's values are quorvane-series' with the chosen beta and shape", {
  skip_without_command("quorvane-series")
  fitted <- suppressWarnings(fit_model(season_frame(), stations = sites, by = "month"))
  set.seed(12)
  n <- 400
  new <- data.frame(station = sample(c("north", "south"), n, replace = TRUE),
                    date = as.Date("2001-01-01") + sample(0:3000, n, replace = TRUE),
                    cloud_oktas = sample(c(0:9, NA), n, replace = TRUE))
  got <- suppressWarnings(predict(fitted, new))
  # The best line of each row's station and month, looked up here, in the
  # columns beta and shape of quorvane-series.
  best <- fitted[which(fitted$best & fitted$model == "cloud_shape"), ]
  line <- match(paste(new$station, as.integer(format(new$date, "%m"))),
                paste(best$station, best$period))
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  rows <- transform(new, beta = best$beta[line], shape = best$shape[line])
  quorvane:::q_write_csv(quorvane:::.csv_columns(rows), names(rows), file.path(dir, "in.csv"))
  quorvane:::q_write_stations(sites$name, as.matrix(sites[2:7]), file.path(dir, "st.txt"))
  run_command("quorvane-series", c("--stations", file.path(dir, "st.txt"), "-o",
                                   file.path(dir, "out.csv"), file.path(dir, "in.csv")))
  series <- csv_frame(file.path(dir, "out.csv"), c("station", "date", "note"))
  expect_identical(got, series$model_sunshine_hours)
  expect_true(anyNA(got) && !all(is.na(got)))
})

test_that("predict gives quorvane-series --fits' values, with diurnal those of its best diurnal lines", {
  skip_without_command("quorvane-series")
  fitted <- suppressWarnings(fit_model(season_frame(), stations = sites, by = "month"))
  # Both models' lines, but no best line of the model through the day for
  # "south" in March (NA there, and the command's note).
  both <- fitted
  expect_true(any(both$model == "diurnal_shape" & both$best))
  both$best[both$model == "diurnal_shape" & both$station == "south" & both$period == "3"] <- FALSE
  set.seed(7)
  n <- 300
  new <- data.frame(station = sample(c("north", "south"), n, replace = TRUE),
                    date = as.Date("2001-01-01") + sample(0:3000, n, replace = TRUE),
                    cloud_oktas = sample(c(0:9, NA), n, replace = TRUE))
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  quorvane:::q_write_csv(quorvane:::.csv_columns(new), names(new), file.path(dir, "in.csv"))
  quorvane:::q_write_stations(sites$name, as.matrix(sites[2:7]), file.path(dir, "st.txt"))
  table <- data.frame(station = both$station, period = both$period, model = both$model,
                      shape = ifelse(is.na(both$shape), "", sprintf("%d", as.integer(both$shape))),
                      beta = ifelse(is.na(both$beta), "", sprintf("%.17g", both$beta)),
                      best = ifelse(is.na(both$best), "", ifelse(both$best, "yes", "no")))
  write.csv(table, file.path(dir, "fits.csv"), row.names = FALSE, quote = FALSE, na = "")
  for (through_day in c(FALSE, TRUE)) {
    run_command("quorvane-series", c("-q", "--stations", file.path(dir, "st.txt"),
                                     "--fits", file.path(dir, "fits.csv"),
                                     if (through_day) "--diurnal",
                                     "-o", file.path(dir, "out.csv"), file.path(dir, "in.csv")))
    series <- csv_frame(file.path(dir, "out.csv"), c("station", "date", "note"))
    got <- suppressWarnings(predict(both, new, stations = sites, diurnal = through_day))
    expect_identical(got, series$model_sunshine_hours)
    south_march <- new$station == "south" & format(new$date, "%m") == "03"
    expect_identical(series$note[south_march] == "no fit for the station and period",
                     rep(through_day, sum(south_march)))
  }
  # Lines of the model asked for are needed.
  cloud_only <- suppressWarnings(fit_model(season_frame(), stations = sites, by = "month",
                                           models = "cloud_shape"))
  err <- tryCatch(predict(cloud_only, new, diurnal = TRUE), error = function(e) e)
  expect_s3_class(err, "quorvane_refusal")
  expect_identical(err$rule, "no_best_line")
  expect_identical(conditionMessage(err),
                   paste("object: holds no best diurnal_shape line (the model through the day):",
                         "fit that model (quorvane-fit), or take its best cloud_shape lines",
                         "without diurnal = TRUE"))
  expect_error(predict(fitted, new, diurnal = NA), "diurnal: give TRUE or FALSE",
               class = "quorvane_argument_error")
})

test_that("rename reads columns under other names, as --rename does", {
  frame <- season_frame()
  named <- fit_model(frame, stations = sites, shapes = 2)
  names(frame)[3:4] <- c("cloud_daytime_total_octas", "sunshine_h")
  rename <- c(sunshine_h = "sunshine_hours", cloud_daytime_total_octas = "cloud_oktas")
  renamed <- fit_model(frame, stations = sites, shapes = 2, rename = rename)
  expect_identical(plain(renamed), plain(named))
  new <- frame[c(1, 800), ]
  expect_identical(predict(renamed, new), predict(named, season_frame()[c(1, 800), ]))
  err <- tryCatch(fit_model(frame, stations = sites, rename = c(sun = "sunshine_hours")),
                  error = function(e) e)
  expect_s3_class(err, "quorvane_refusal")
  expect_identical(err$rule, "rename_no_column")
  expect_false(grepl("--", conditionMessage(err), fixed = TRUE))
  expect_match(conditionMessage(err), "^frame: rename sun=sunshine_hours: no column is named \"sun\"")
  expect_error(fit_model(frame, stations = sites, rename = "sunshine_hours"),
               "rename: \"sunshine_hours\" is not OLD = \"NEW\" pairs",
               class = "quorvane_argument_error")
  # Without rename the frame lacks its columns, and the message names none
  # of the command's options.
  err <- tryCatch(fit_model(frame, stations = sites), error = function(e) e)
  expect_identical(conditionMessage(err),
                   paste("frame: no observation column: give cloud_cover, cloud_oktas or",
                         "cloud_percent, or sunshine_hours, sunshine_minutes or sunshine_percent"))
})

test_that("other columns are ignored whatever they hold; a column read must be a vector", {
  frame <- season_frame()
  expected <- plain(fit_model(frame, stations = sites, shapes = 1))
  frame$notes <- I(as.list(seq_len(nrow(frame))))
  frame$grid <- matrix(seq_len(2 * nrow(frame)), ncol = 2)
  frame$time <- as.POSIXct("2014-01-01", tz = "UTC")
  expect_identical(plain(fit_model(frame, stations = sites, shapes = 1)), expected)
  cases <- list(
    list(transform(season_frame(), cloud_oktas = I(as.list(cloud_oktas))),
         "frame: column cloud_oktas is a AsIs: give numbers, texts, logical values or dates"),
    list(transform(season_frame(), date = as.POSIXct(date)),
         "frame: column date holds date-times: as.Date() makes dates of them"))
  for (case in cases)
    expect_error(fit_model(case[[1]], stations = sites), case[[2]], fixed = TRUE,
                 class = "quorvane_argument_error")
})

test_that("an NA date is named NA, and a frame without rows warns", {
  frame <- season_frame()
  frame$date[3] <- NA
  err <- tryCatch(fit_model(frame, stations = sites), error = function(e) e)
  expect_identical(conditionMessage(err),
                   "frame: row 3: column 2 (date): \"NA\" is no date: write YYYY-MM-DD or YYYYMMDD")
  expect_identical(err$value, "NA")
  frame$date <- format(frame$date)
  expect_identical(conditionMessage(tryCatch(fit_model(frame, stations = sites),
                                             error = function(e) e)),
                   conditionMessage(err))
  note <- tryCatch(fit_model(season_frame()[0, ], stations = sites), warning = function(w) w)
  expect_s3_class(note, "quorvane_note")
  expect_identical(conditionMessage(note), "frame: no rows: the table holds no fit")
  expect_identical(note$rule, "no_rows")
  empty <- suppressWarnings(fit_model(season_frame()[0, ], stations = sites))
  expect_true(all(is.na(empty$beta)))
  expect_identical(capture.output(print(empty))[2], "no best shape: no rows to fit")
})

ss <- extdata("SS_SOUID000456.txt")
cc <- extdata("CC_SOUID000457.txt")

test_that("read_records gives the stations' coordinates, which fit_model takes", {
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  list_file <- file.path(dir, "stations.txt")
  writeLines(c("STAID,STANAME                                 ,CN,      LAT,       LON,HGHT",
               "    1,ELSEWHERE                               ,SE,+56:52:00,+014:48:00, 166",
               "  123,TESTVILLE                               ,XX,+49:45:47,+007:03:20, 481"),
             list_file)
  expected <- data.frame(station = "123", lat_deg = 49, lat_min = 45, lat_sec = 47, lon_deg = 7,
                         lon_min = 3, lon_sec = 20)
  by_provider <- read_records("ecad", c(ss, cc), ecad_stations = list_file)
  expect_identical(attr(by_provider, "stations"), expected)
  by_site <- read_records("ecad", c(ss, cc), site = c(49, 45, 47, 7, 3, 20))
  expect_identical(attr(by_site, "stations"), expected)
  by_text <- read_records("ecad", c(ss, cc), site = "49 45 47 7 3 20")
  expect_identical(attr(by_text, "stations"), expected)
  by_list <- read_records("ecad", c(ss, cc), stations = data.frame(name = "00123", a = 49, b = 45,
                                                                   c = 47, d = 7, e = 3, f = 20))
  expect_identical(attr(by_list, "stations"), expected)
  expect_null(attr(read_records("ecad", c(ss, cc)), "stations"))
  # fit_model takes them where no site is given.
  by_site$date[9] <- by_site$date[9]
  expect_identical(plain(suppressWarnings(fit_model(by_provider, shapes = 1))),
                   plain(suppressWarnings(fit_model(by_provider, site = "49 45 47 7 3 20",
                                                    shapes = 1))))
  # A station the source has no coordinates for is named.
  writeLines(c("STAID,STANAME,CN,LAT,LON,HGHT", "1,ELSEWHERE,SE,+56:52:00,+014:48:00,166"),
             list_file)
  note <- tryCatch(read_records("ecad", c(ss, cc), ecad_stations = list_file),
                   warning = function(w) w)
  expect_s3_class(note, "quorvane_note")
  expect_identical(note$rule, "no_coordinates")
  expect_match(conditionMessage(note), "^station 123: ecad_stations \\(.*\\) gives no coordinates")
  cases <- list(
    list(quote(read_records("ecad", ss, site = "1 0 0 2 0 0", stations = list_file)),
         "site and stations both give coordinates: give one", "quorvane_argument_error"),
    list(quote(read_records("ecad", ss, ghcn_stations = list_file)),
         "ghcn_stations is an option of the format ghcn, not of ecad", "quorvane_argument_error"),
    list(quote(read_records("ecad", ss, site = "95 0 0 9 0 0")),
         "site: numbers 1-3 (lat_deg lat_min lat_sec): \"95 0 0\" is no latitude", "quorvane_refusal"))
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = function(e) e)
    expect_s3_class(err, case[[3]])
    expect_true(startsWith(conditionMessage(err), case[[2]]), info = conditionMessage(err))
    expect_identical(conditionCall(err)[[1]], quote(read_records))
  }
})

test_that("read_records' stations are the list quorvane-import --stations-out writes", {
  skip_without_command("quorvane-import")
  dir <- tempfile()
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  out <- file.path(dir, "st.txt")
  run_command("quorvane-import", c("ecad", "--site", "-0 30 15 -0 0 40", "--stations-out", out,
                                   "-o", file.path(dir, "s.csv"), ss, cc))
  line <- strsplit(readLines(out), " +")[[1]]
  got <- attr(read_records("ecad", c(ss, cc), site = "-0 30 15 -0 0 40"), "stations")
  expect_identical(got$station, line[1])
  expect_identical(unlist(got[2:7], use.names = FALSE), exact(line[2:7]))
})

test_that("a file of a header alone gives no rows, with a warning", {
  path <- tempfile("etmgeg_260", fileext = ".txt")
  on.exit(unlink(path))
  writeLines("# STN,YYYYMMDD,   SQ,   NG", path)
  note <- tryCatch(read_records("knmi", path), warning = function(w) w)
  expect_s3_class(note, "quorvane_note")
  expect_identical(conditionMessage(note), "files: no records: the files hold no day of any station")
  expect_identical(nrow(suppressWarnings(read_records("knmi", path))), 0L)
})

test_that("notes and refusals name R's arguments, never the commands' options", {
  frame <- season_frame()
  notes <- list()
  withCallingHandlers(fit_model(frame, stations = sites, shapes = 1, beta_range = c(2, 4)),
                      warning = function(w) {
                        notes[[length(notes) + 1]] <<- w
                        invokeRestart("muffleWarning")
                      })
  edge <- Filter(function(w) identical(w$rule, "beta_at_edge"), notes)
  expect_true(length(edge) > 0)
  for (note in edge) {
    expect_s3_class(note, "quorvane_note")
    expect_match(conditionMessage(note), ": beta 2 at the edge of the range: widen beta_range$")
  }
  one <- frame[frame$station == "north", -1]
  cases <- list(
    list(quote(fit_model(frame, stations = sites[0, ])), "no_station"),
    list(quote(fit_model(one, stations = sites)), "no_station_column",
         "frame: stations needs a \"station\" column"),
    list(quote(fit_model(one)), "no_site",
         "frame: no site: give site, or stations with a \"station\" column, or latitude and longitude columns"),
    list(quote(fit_model(cbind(one, latitude = 54, longitude = 9), site = "54 0 0 9 0 0")),
         "site_twice",
         "frame: the site is given twice: by the latitude and longitude columns and by site"),
    list(quote(fit_model(frame, stations = sites, rename = c(station = "date"))), "column_twice"))
  for (case in cases) {
    err <- tryCatch(suppressWarnings(eval(case[[1]])), error = function(e) e)
    info <- paste(deparse(case[[1]]), "gave:", conditionMessage(err))
    expect_s3_class(err, "quorvane_error")
    expect_false(grepl("--", conditionMessage(err), fixed = TRUE), info = info)
    if (inherits(err, "quorvane_refusal")) expect_identical(err$rule, case[[2]], info = info)
    if (length(case) > 2) expect_identical(conditionMessage(err), case[[3]], info = info)
  }
})
