# The records and the calibration: quorvane-import's series and
# quorvane-fit's table as data frames, made by the same library functions
# as the commands (q_read, q_fit in src/quorvane.cpp), and the model of a
# fit on new rows (q_predict).

# The condition of a refusal or note of the library (q_read, q_fit give
# them worded for R: its arguments, the frame's and station list's rows),
# with the user's call and the refusal's parts (NA where it names none):
# rule (a stable code: "no_number", "out_of_range", ...), file ("frame",
# "stations" or a path), row (of the frame or station list given), line
# (of a file), column, field, value and argument.
.refusal_condition <- function(refusal, call) {
  class <- if (isTRUE(refusal$note)) c("quorvane_note", "quorvane_warning", "warning")
           else c("quorvane_refusal", "quorvane_error", "error")
  structure(class = c(class, "condition"),
            list(message = refusal$message, call = call, rule = refusal$rule,
                 file = refusal$file, row = refusal$row, line = refusal$line,
                 column = refusal$column, field = refusal$field, value = refusal$value,
                 argument = refusal$argument))
}

# Raises the outcome's refusal as an error with the user's call (its notes
# before it as warnings), or gives its value with its notes and hints (each
# named by its rule) as warnings.
.outcome <- function(outcome, call) {
  refused <- NULL
  for (r in outcome$refusals) {
    if (isTRUE(r$note)) warning(.refusal_condition(r, call))
    else refused <- r
  }
  if (!isTRUE(outcome$ok)) {
    if (is.null(refused))
      refused <- c(list(message = "failed"), .no_parts, rule = "message")
    stop(.refusal_condition(refused, call))
  }
  hints <- outcome$messages
  for (i in seq_along(hints)) warning(.note(hints[[i]], names(hints)[i], call))
  outcome$value
}

.one_text <- function(x, name) {
  if (!is.character(x) || length(x) != 1 || is.na(x)) .fail(name, name, ": give one text")
  x
}

.flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x)) .fail(name, name, ": give TRUE or FALSE")
  x
}

# An argument as a message shows it: R's deparsed expression of its value.
.shown <- function(x) paste(deparse(x, width.cutoff = 500L), collapse = " ")

# The site as the library takes it: six finite numbers (a numeric vector of
# six) or a text of six numbers; the library reads the text and checks
# either by the site rule.
.site_argument <- function(site) {
  if (is.null(site)) return(list(numbers = numeric(0), text = ""))
  if (is.numeric(site) && length(site) == 6) {
    if (!all(is.finite(site)))
      .fail("site", "site: ", format(site[!is.finite(site)][1]), " is no number")
    return(list(numbers = as.double(site), text = ""))
  }
  if (is.character(site) && length(site) == 1 && !is.na(site))
    return(list(numbers = numeric(0), text = site))
  .fail("site", "site: ", .shown(site), " is not six numbers ",
        "(lat_deg lat_min lat_sec lon_deg lon_min lon_sec)")
}

# The site as one text of six numbers (numbers as their shortest texts,
# -0 kept), as a station list or --site holds it.
.site_text <- function(site) {
  site <- .site_argument(site)
  if (nzchar(site$text)) site$text else paste(q_shortest_texts(site$numbers), collapse = " ")
}

# The rename argument as "OLD=NEW" texts: a named character vector
# c(OLD = "NEW"), each column OLD of the frame read as NEW.
.renames <- function(rename) {
  if (is.null(rename)) return(character(0))
  if (!is.character(rename) || is.null(names(rename)) || anyNA(rename) ||
      anyNA(names(rename)) || !all(nzchar(names(rename))))
    .fail("rename", "rename: ", .shown(rename), " is not OLD = \"NEW\" pairs ",
          "(c(sunshine_h = \"sunshine_hours\"))")
  paste0(names(rename), "=", rename)
}

# The frame's column names after `rename` (as the library renames them).
.renamed <- function(names, rename) {
  if (!is.null(rename)) {
    old <- match(names(rename), names)
    names[old[!is.na(old)]] <- rename[!is.na(old)]
  }
  names
}

# A data frame's columns as q_write_csv takes them.  The columns the
# library reads (q_series_columns, after renaming): dates as "YYYY-MM-DD"
# (NA as "NA", which the library names in its refusal), factors as their
# labels, numbers, texts, logical values; a date-time or a column that is
# no vector (a list, a matrix) is refused.  Every other column is written
# empty: the library never reads it, and its number stays the frame's.
.csv_columns <- function(frame, rename = NULL) {
  renamed <- .renamed(names(frame), rename)
  read <- q_series_columns(renamed)
  lapply(seq_along(frame), function(i) {
    x <- frame[[i]]
    name <- names(frame)[i]
    if (!read[i]) return(rep(NA, NROW(x)))
    if (inherits(x, "Date")) {
      text <- format(x, "%Y-%m-%d")
      text[is.na(text)] <- "NA"
      return(text)
    }
    if (inherits(x, c("POSIXct", "POSIXlt")))
      .fail("frame", "frame: column ", name, " holds date-times: as.Date() makes dates of them")
    if (is.factor(x)) x <- as.character(x)
    if (is.numeric(x) && is.object(x) && is.null(dim(x))) x <- unclass(x)
    if (!is.atomic(x) || is.object(x) || !is.null(dim(x)))
      .fail("frame", "frame: column ", name, " is a ", class(x)[1],
            ": give numbers, texts, logical values or dates")
    if (is.character(x) && renamed[i] == "date") x[is.na(x)] <- "NA"
    x
  })
}

# The station list of a data frame, written to `path`: a name column and
# six numbers a row, or six numbers a row named by the row names.
.write_stations <- function(stations, path) {
  if (ncol(stations) == 6)
    stations <- cbind(name = row.names(stations), stations, stringsAsFactors = FALSE)
  if (ncol(stations) != 7)
    .fail("stations", "stations: a data frame of ", ncol(stations), " columns: give the name ",
          "and the six numbers lat_deg lat_min lat_sec lon_deg lon_min lon_sec")
  for (name in names(stations)[2:7])
    if (!is.numeric(stations[[name]]))
      .fail("stations", "stations: column ", name, ": ", .first_shown(stations[[name]]),
            " is no number")
  q_write_stations(as.character(stations[[1]]), as.matrix(stations[2:7]), path)
}

# The frame, the site and the station list as the library reads them:
# temporary files (removed when `scope` ends) named in refusals as the user
# gave them.  Gives the arguments of q_fit and q_predict that say how the
# frame is read.
.frame_input <- function(frame, site, stations, rename, scope = parent.frame()) {
  if (!is.data.frame(frame))
    .fail("frame", "frame: a ", class(frame)[1], ", not a data frame")
  if (!is.null(site) && !is.null(stations))
    .fail("site", "site and stations: the site is given twice: give one")
  renames <- .renames(rename)
  site <- .site_argument(site)
  list_path <- ""
  paths <- character(0)
  if (is.data.frame(stations)) {
    list_path <- tempfile("stations", fileext = ".txt")
    do.call(on.exit, list(substitute(unlink(p), list(p = list_path)), add = TRUE), envir = scope)
    .write_stations(stations, list_path)
    paths["stations"] <- list_path
  } else if (!is.null(stations)) {
    list_path <- path.expand(.one_text(stations, "stations"))
  }
  path <- tempfile("frame", fileext = ".csv")
  do.call(on.exit, list(substitute(unlink(p), list(p = path)), add = TRUE), envir = scope)
  q_write_csv(.csv_columns(frame, rename), names(frame), path)
  paths["frame"] <- path
  list(path = path, site = site$numbers, site_text = site$text, stations = list_path,
       renames = renames, paths = unname(paths), names = names(paths))
}

#' Daily Station Records as One Series
#'
#' The daily sunshine and cloud records of four archives, as they publish
#' them, read as one tidy series: the data frame of what
#' \command{quorvane-import} writes, a row for every station and day any file
#' holds a record for, sorted by station and date; with the stations'
#' coordinates where a source of them is given, so that
#' \code{\link{fit_model}} needs no site.
#'
#' @param format the archive: \code{"ecad"} (ECA&D \file{SS_*.txt} and
#'   \file{CC_*.txt}, joined on station and date), \code{"ghcn"} (GHCN-Daily
#'   \file{.dly}), \code{"dwd"} (DWD \file{produkt_klima_tag_*.txt}) or
#'   \code{"knmi"} (KNMI \file{etmgeg_*.txt}).
#' @param files paths of the files, one or more.
#' @param keep_suspect ECA&D: keep values of quality code 1 (suspect).
#' @param keep_flagged GHCN-Daily: keep values with a quality flag.
#' @param cloud GHCN-Daily: the cloudiness element, \code{"ACSH"} or
#'   \code{"ACSC"} (sunrise to sunset) or \code{"ACMH"} or \code{"ACMC"}
#'   (midnight to midnight).
#' @param site the coordinates of the one station the files hold: six
#'   numbers, latitude degrees, minutes, seconds and longitude degrees,
#'   minutes, seconds, as a numeric vector or one text, as
#'   \code{\link{fit_model}} takes its \code{site}.
#' @param stations the coordinates from a station list, by the provider's
#'   identifier: its file (one station a line, its name and six numbers) or
#'   a data frame of the name and the six numbers (for ECA&D, DWD and KNMI
#'   a name of digits matches with or without leading zeros).
#' @param ecad_stations ECA&D: the coordinates from ECA&D's station list
#'   (\code{STAID,STANAME,CN,LAT,LON,HGHT}) or source list, a path.
#' @param ghcn_stations GHCN-Daily: from \file{ghcnd-stations.txt}, a path.
#' @param dwd_stations DWD: from
#'   \file{KL_Tageswerte_Beschreibung_Stationen.txt} or a
#'   \file{Metadaten_Geographie_*.txt} (of its periods, the one holding the
#'   station's last day read), a path.
#' @details
#'   Each conversion is one IEEE double operation on the provider's number:
#'   ECA&D sunshine in 0.1 h / 10 and oktas / 8; GHCN-Daily minutes / 60 and
#'   percent / 100; DWD hours as read and eighths / 8; KNMI 0.1 h / 10 (-1,
#'   under 0.05 h, as 0) and octants / 8.  A value the provider does not give
#'   as valid (its missing code, a suspect or flagged value, KNMI's sky
#'   invisible, a cover outside 0 to 1, a negative sunshine) is \code{NA}.
#'
#'   The coordinates come from at most one of \code{site}, \code{stations}
#'   and the provider's station file, as \command{quorvane-import}'s
#'   \option{--stations-out} writes them.
#' @return
#'   A data frame with the columns of \command{quorvane-import}'s series:
#'   \code{station} (the provider's identifier without its padding, text),
#'   \code{date} (\code{Date}), \code{sunshine_hours} (hours),
#'   \code{cloud_cover} (fraction 0 to 1) and \code{cloud_window} (\code{"24h"}
#'   or \code{"daytime"}: how the provider forms its cloud mean).  Its
#'   attribute \code{"summary"} holds one line per station: its days, and per
#'   quantity the values kept and not kept by reason.  Where coordinates are
#'   given, its attribute \code{"stations"} is a data frame of the stations
#'   that have them, \code{station} and the six numbers \code{lat_deg},
#'   \code{lat_min}, \code{lat_sec}, \code{lon_deg}, \code{lon_min},
#'   \code{lon_sec}, which \code{\link{fit_model}} takes as its
#'   \code{stations}.  Subsetting a data frame with \code{[} drops such
#'   attributes: give \code{stations = attr(series, "stations")} then.
#' @section Errors:
#'   A file of another format, a line or field that breaks the format (a
#'   GHCN-Daily line cut short anywhere in the file, too), a value given twice
#'   for a station and day or a file named twice stops with the message
#'   \command{quorvane-import} gives, naming the file, the line and the
#'   field, as a condition of class \code{c("quorvane_refusal",
#'   "quorvane_error", "error", "condition")} whose fields name the parts as
#'   \code{\link{fit_model}}'s do (\code{rule}, \code{file}, \code{line},
#'   \code{column}, \code{field}, \code{value}); so do a station file that
#'   breaks its format and a \code{site} out of range.  Wrong arguments stop
#'   with an error of class \code{c("quorvane_argument_error",
#'   "quorvane_error", "error", "condition")}.
#' @section Warnings:
#'   Of class \code{c("quorvane_note", "quorvane_warning", "warning",
#'   "condition")}, with a \code{rule}: where GHCN-Daily files hold no line of
#'   \code{cloud} but lines of another cloudiness element
#'   (\code{"unchosen_cloud_element"}); a station the source of coordinates
#'   gives none for (\code{"no_coordinates"}); files that hold no day at all,
#'   a header alone (\code{"no_rows"}).
#' @seealso \code{\link{fit_model}}, \code{\link{sunshine_percent}}
#' @examples
#' ss <- system.file("extdata", "SS_SOUID000456.txt", package = "quorvane")
#' cc <- system.file("extdata", "CC_SOUID000457.txt", package = "quorvane")
#' series <- read_records("ecad", c(ss, cc), site = "49 45 0 7 3 0")
#' series
#' attr(series, "summary")
#' attr(series, "stations")
#'
#' # The model's sunshine for each day's cover at the station's site
#' series$model_hours <- sunshine_hours(series$cloud_cover, series$date, 49.75, 7.05, 0.5, 1)
#' @export
read_records <- function(format, files, keep_suspect = FALSE, keep_flagged = FALSE,
                         cloud = "ACSH", site = NULL, stations = NULL, ecad_stations = NULL,
                         ghcn_stations = NULL, dwd_stations = NULL) {
  call <- sys.call()
  outcome <- .with_call({
    formats <- c("ecad", "ghcn", "dwd", "knmi")
    .one_text(format, "format")
    if (!format %in% formats)
      .fail("format", "format: ", encodeString(format, quote = "\""),
            " is no format: ecad, ghcn, dwd or knmi")
    if (!is.character(files) || anyNA(files))
      .fail("files", "files: give the paths of the files, as texts")
    .flag(keep_suspect, "keep_suspect")
    .flag(keep_flagged, "keep_flagged")
    .one_text(cloud, "cloud")
    if (keep_suspect && format != "ecad")
      .fail("keep_suspect", "keep_suspect is an option of the format ecad, not of ", format)
    if (keep_flagged && format != "ghcn")
      .fail("keep_flagged", "keep_flagged is an option of the format ghcn, not of ", format)
    if (cloud != "ACSH" && format != "ghcn")
      .fail("cloud", "cloud is an option of the format ghcn, not of ", format)
    if (!cloud %in% c("ACSH", "ACSC", "ACMH", "ACMC"))
      .fail("cloud", "cloud: ", encodeString(cloud, quote = "\""),
            " is not ACSH, ACSC, ACMH or ACMC")
    if (!length(files)) .fail("files", "files: no file given")
    sources <- list(site = site, stations = stations, ecad_stations = ecad_stations,
                    ghcn_stations = ghcn_stations, dwd_stations = dwd_stations)
    given <- names(sources)[!vapply(sources, is.null, logical(1))]
    if (length(given) > 1)
      .fail(given[2], given[1], " and ", given[2], " both give coordinates: give one")
    for (name in intersect(given, c("ecad_stations", "ghcn_stations", "dwd_stations"))) {
      own <- sub("_stations$", "", name)
      if (own != format)
        .fail(name, name, " is an option of the format ", own, ", not of ", format)
    }
    source <- 0L
    value <- ""
    if (length(given)) {
      source <- switch(given, site = 1L, stations = 2L, 3L)
      value <- sources[[given]]
      if (source == 1L) {
        value <- .site_text(value)
      } else if (source == 2L && is.data.frame(value)) {
        list_path <- tempfile("stations", fileext = ".txt")
        on.exit(unlink(list_path), add = TRUE)
        .write_stations(value, list_path)
        value <- list_path
      } else {
        value <- path.expand(.one_text(value, given))
      }
    }
    q_read(format, path.expand(files), keep_suspect, keep_flagged, cloud, source, value,
           if (length(given)) given else "")
  }, call)
  frame <- .outcome(outcome, call)
  frame$date <- as.Date(frame$date)
  attr(frame, "summary") <- outcome$summary
  if (!is.null(outcome$stations)) attr(frame, "stations") <- outcome$stations
  if (nrow(frame) == 0)
    warning(.note("files: no records: the files hold no day of any station", "no_rows", call,
                  argument = "files"))
  frame
}

# The shapes fit tries: 0 for all three, else the one code.
.shape_choice <- function(shapes) {
  codes <- .shapes(shapes, "shapes")
  unknown <- which(!is.na(codes) & !codes %in% 1:3)
  if (length(unknown))
    .fail("shapes", .element("shapes", length(codes), unknown[1]), ": ",
          format(codes[unknown[1]]), " is no cloud shape: give ", q_shape_choices())
  if (length(codes) == 3 && identical(sort(codes), c(1, 2, 3))) return(0L)
  if (length(codes) == 1 && codes %in% 1:3) return(as.integer(codes))
  .fail("shapes", "shapes: ", .shown(shapes), ": give the three shapes (1, 2, 3) or one of them")
}

# The models fit_model fits, as quorvane-fit's --models: list(cloud,
# diurnal), each TRUE where `models` names it ("cloud_shape",
# "diurnal_shape" or both, each once).
.model_choice <- function(models) {
  known <- c("cloud_shape", "diurnal_shape")
  if (!is.character(models) || is.object(models) || !length(models) || anyNA(models) ||
      !all(models %in% known) || anyDuplicated(models))
    .fail("models", "models: ", .shown(models),
          ": give \"cloud_shape\", \"diurnal_shape\" or both, each once")
  list(cloud = "cloud_shape" %in% models, diurnal = "diurnal_shape" %in% models)
}

# The betas fit searches, c(MIN, MAX).
.beta_range <- function(beta_range) {
  if (!(is.numeric(beta_range) || all(is.na(beta_range))) || is.object(beta_range) ||
      length(beta_range) != 2)
    .fail("beta_range", "beta_range: ", .shown(beta_range), " is not two numbers (min, max)")
  if (!all(is.finite(beta_range)))
    .fail("beta_range", "beta_range: ", .shown(beta_range), " is not two finite numbers")
  if (!(beta_range[1] < beta_range[2]))
    .fail("beta_range", "beta_range: ", .shown(beta_range),
          ": the minimum must be below the maximum")
  if (!is.finite(beta_range[2] - beta_range[1]))
    .fail("beta_range", "beta_range: ", .shown(beta_range), " is too wide")
  as.double(beta_range)
}

# fit's table with its yes/no columns (best) as logical values, NA where
# the table leaves the field empty (the baselines, a period without rows).
.yes_no_logical <- function(table) {
  for (name in setdiff(names(table), c("station", "period", "model", "flags"))) {
    x <- table[[name]]
    if (!is.character(x)) next
    given <- x[!is.na(x) & x != ""]
    if (length(given) && all(given %in% c("yes", "no")))
      table[[name]] <- ifelse(x == "yes", TRUE, ifelse(x == "no", FALSE, NA))
  }
  table
}

# The station list a frame of read_records() brings, where no site is
# given otherwise: its attribute "stations", for a frame with a station
# column and no latitude and longitude columns.
.stations_of_frame <- function(frame, site, stations, rename) {
  if (!is.null(site) || !is.null(stations) || !is.data.frame(frame)) return(stations)
  given <- attr(frame, "stations")
  renamed <- .renamed(names(frame), rename)
  if (is.data.frame(given) && "station" %in% renamed && !any(c("latitude", "longitude") %in% renamed))
    return(given)
  stations
}

#' The Cloud Shape and Beta that Fit a Station's Observations
#'
#' Calibrates the model on observed cloud cover and sunshine: for each
#' station, each period and each cloud shape, the beta within
#' \code{beta_range} that minimises the root-mean-square difference between
#' the model's sunshine and the observed one, both in percent of the model's
#' day length, with the error figures: the table \command{quorvane-fit}
#' writes, as a data frame of class \code{"quorvane_fit"}, which
#' \code{\link[=predict.quorvane_fit]{predict}} takes back to the model.
#'
#' @param frame a data frame with the columns \command{quorvane-fit} reads:
#'   \code{date} (\code{Date} or \code{"YYYY-MM-DD"}), a cloud cover
#'   (\code{cloud_cover}, a fraction; \code{cloud_oktas}; or
#'   \code{cloud_percent}) and a sunshine duration (\code{sunshine_hours},
#'   \code{sunshine_minutes} or \code{sunshine_percent} of the day length),
#'   and, for more than one station, \code{station}; or \code{latitude} and
#'   \code{longitude} columns in decimal degrees for the site of each row.
#'   \code{NA} is a missing observation.  Other columns are ignored,
#'   whatever they hold (lists and matrices too); a column the fit reads
#'   that holds date-times, a list or a matrix is refused.
#'   \code{\link{read_records}} returns such a frame, with its stations'
#'   coordinates where it was given them.
#' @param site the site of every row: six numbers, latitude degrees,
#'   minutes, seconds and longitude degrees, minutes, seconds, as a numeric
#'   vector or one text (\code{"54 0 0 9 0 0"}); the sign of the degrees is
#'   the hemisphere's, \code{-0} south or west (\code{c(-0, 30, 0, ...)} is
#'   half a degree south, as \code{c(0, -30, 0, ...)} is).  Minutes and
#'   seconds lie from 0 to below 60 (negative only with degrees 0), the
#'   latitude within 90 degrees, the longitude within 360.
#' @param stations for a \code{station} column: a station list file (one
#'   station a line, its name and six numbers), or a data frame of the name
#'   and the six numbers (or of the six numbers, named by its row names);
#'   each site as \code{site} takes it.  By default, for a frame of
#'   \code{\link{read_records}} with a \code{station} column, its attribute
#'   \code{"stations"}, where it has one and neither \code{site} nor
#'   latitude and longitude columns are given.
#' @param by \code{NULL} for the whole record, \code{"month"} or
#'   \code{"season"} (DJF, MAM, JJA, SON) for a fit per period.
#' @param shapes the shapes the fit tries: \code{1:3} for every shape, or
#'   one shape: 1 cuboidal, 2 cylindrical, 3 semi-ellipsoidal, or its name
#'   (\code{"cylindrical"}) or code as a text.  (The model's functions take
#'   \code{shape}, a shape for each row.)
#' @param beta_range the betas searched, \code{c(MIN, MAX)}, MIN below MAX.
#'   The model through the day searches those of them that keep its shape
#'   factor at or above 0 at every hour of every day of the period.
#' @param rename columns of \code{frame} read under other names, as
#'   \command{quorvane-fit}'s \option{--rename OLD=NEW}: a named character
#'   vector \code{c(OLD = "NEW")}, for example \code{c(sunshine_h =
#'   "sunshine_hours", cloud_daytime_total_octas = "cloud_oktas")}.
#' @param models the models fitted, as \command{quorvane-fit}'s
#'   \option{--models}: \code{"cloud_shape"}, the model of the two programs
#'   (the shape factor E taken once a day), \code{"diurnal_shape"}, the
#'   model through the day (E at every hour from sunrise to sunset, as
#'   \code{diurnal = TRUE} evaluates it; its beta has the opposite sign of
#'   cloud_shape's for the same physics: beta above 0 gives more sunshine
#'   under a high sun), or both, each once.
#' @details
#'   Rows with a missing observation, in a polar night, with a cover outside 0
#'   to 1 or with a negative sunshine are left out (a warning counts them).
#'   The search finds the global minimum of the RMSE on a grid of 10 001 betas
#'   (513 for the model through the day, over the betas that keep E at or
#'   above 0 all day) and refines it; a beta at an end of the range gets a
#'   warning.  The model's values at the reported beta are the very doubles
#'   \code{\link{sunshine_percent}} gives for the rows (with \code{diurnal
#'   = TRUE} for \code{"diurnal_shape"}).
#'
#'   The sums run in date order, so that the table does not depend on the
#'   order of the rows; a station with one date twice is refused.
#' @return
#'   A data frame of class \code{c("quorvane_fit", "data.frame")} with the
#'   columns of \command{quorvane-fit}'s table, named by its header line
#'   (\code{station}, \code{period}, \code{model}, \code{shape},
#'   \code{beta}, \code{exponent}, \code{k}, \code{a}, \code{b}, \code{n},
#'   \code{rmse_percent}, \code{mbe_percent}, \code{mae_percent}, \code{r2},
#'   \code{loyo_rmse_percent}, \code{skill_percent}, \code{best},
#'   \code{flags}, and the columns later versions add), a row per station,
#'   period and model: each cloud shape of each model fitted (\code{model}
#'   \code{"cloud_shape"}, then \code{"diurnal_shape"}), then the baselines
#'   in the cover N alone \code{"one_minus_n"} (100 (1 -
#'   N)), \code{"power"} (100 (1 - N)^k) and \code{"linear"} (a + b N).
#'   \code{station}, \code{period}, \code{model} and \code{flags} as text
#'   (\code{station} \code{""} for a frame without one, \code{flags} the
#'   flags joined by \code{";"}, \code{""} for none), every column of
#'   numbers as doubles, an empty figure \code{NA}; \code{best}, the table's
#'   yes or no, as \code{TRUE} or \code{FALSE}, on the best shape of each
#'   model (\code{NA} on the baselines and for a period without rows).  \code{rmse_percent},
#'   \code{mbe_percent} and \code{mae_percent} are in percent of the day
#'   length; \code{loyo_rmse_percent} is the RMSE of each year's rows
#'   predicted from the other years; \code{skill_percent} is 100 (1 -
#'   RMSE^2 / RMSE^2 of one_minus_n).  See \command{quorvane-fit(1)} for
#'   each column and flag.
#'
#'   Its attribute \code{"input"} keeps how the frame was read (\code{site},
#'   \code{stations}, \code{rename}) for \code{predict}.  \code{print} shows
#'   the best shape of each station and period (of \code{"cloud_shape"}, or
#'   of \code{"diurnal_shape"} where it is fitted alone), \code{summary}
#'   them with the baselines' RMSE beside, \code{coef} their shape and beta,
#'   and \code{as.data.frame} gives the plain table.
#' @section Errors:
#'   What the library refuses stops with a condition of class
#'   \code{c("quorvane_refusal", "quorvane_error", "error", "condition")}:
#'   the frame's problems naming its row and column (\code{frame: row 2:
#'   column 2 (cloud_cover): "half" is no number}): no \code{date} column, no
#'   site, a station not in the list, a date that is no calendar day (an
#'   \code{NA} date shown as \code{"NA"}), one date of a station twice, and
#'   the like; a site out of range (\code{site: numbers 1-3 (lat_deg lat_min
#'   lat_sec): "95 0 0" is no latitude (-90 to 90 degrees)}); a station data
#'   frame's row (\code{stations: row 2: ...}); a \code{rename} of a column
#'   the frame lacks.  Its fields name the parts, \code{NA} where it names
#'   none: \code{rule} (a stable code: \code{"no_number"}, \code{"no_date"},
#'   \code{"no_calendar_day"}, \code{"out_of_range"},
#'   \code{"missing_value"}, \code{"no_column"}, \code{"no_site"},
#'   \code{"not_in_station_list"}, ...), \code{file} (\code{"frame"},
#'   \code{"stations"} or a file's path), \code{row} (of the frame or the
#'   station data frame), \code{line} (of a file), \code{column},
#'   \code{field} (its name), \code{value} (the text refused) and
#'   \code{argument} (\code{"site"}).
#'
#'   Wrong arguments stop with an error of class
#'   \code{c("quorvane_argument_error", "quorvane_error", "error",
#'   "condition")}, named with their value (\code{shapes: c(1, 3): give the
#'   three shapes (1, 2, 3) or one of them}, \code{beta_range: c(2, 2): the
#'   minimum must be below the maximum}, \code{models: "daily": give
#'   "cloud_shape", "diurnal_shape" or both, each once}, \code{site and
#'   stations: the site is given twice: give one}); its field
#'   \code{argument} names the argument.
#' @section Warnings:
#'   The notes (rows left out, a beta at an edge of the range, no finite
#'   RMSE) are warnings of class \code{c("quorvane_note",
#'   "quorvane_warning", "warning", "condition")} with the same fields; so
#'   is a frame without rows (\code{rule} \code{"no_rows"}), whose table
#'   holds no figure.
#' @seealso \code{\link{predict.quorvane_fit}}, \code{\link{read_records}},
#'   \code{\link{sunshine_percent}}
#' @examples
#' # Two years of a station at 54 N 9 E whose sunshine the model made with
#' # cuboidal clouds of beta 0.5: the fit finds them again.
#' days <- seq(as.Date("2005-01-01"), as.Date("2006-12-31"), by = "day")
#' cover <- rep(0:8, length.out = length(days)) / 8
#' frame <- data.frame(date = days, cloud_cover = cover,
#'                     sunshine_hours = sunshine_hours(cover, days, 54, 9, 0.5, 1))
#' fitted <- fit_model(frame, site = "54 0 0 9 0 0", shapes = 1)
#' fitted
#' coef(fitted)
#' seasons <- fit_model(frame, site = c(54, 0, 0, 9, 0, 0), by = "season")
#' summary(seasons)
#' as.data.frame(seasons)[, c("period", "model", "shape", "beta", "rmse_percent")]
#' @export
fit_model <- function(frame, site = NULL, stations = NULL, by = NULL, shapes = 1:3,
                      beta_range = c(-2, 10), rename = NULL,
                      models = c("cloud_shape", "diurnal_shape")) {
  call <- sys.call()
  stations <- .stations_of_frame(frame, site, stations, rename)
  outcome <- .with_call({
    if (!is.null(by) && !(is.character(by) && length(by) == 1 && by %in% c("month", "season")))
      .fail("by", "by: ", .shown(by), " is neither NULL, \"month\" nor \"season\"")
    if (!is.null(site) && !is.null(stations))
      .fail("site", "site and stations: the site is given twice: give one")
    shape <- .shape_choice(shapes)
    beta_range <- .beta_range(beta_range)
    chosen <- .model_choice(models)
    input <- .frame_input(frame, site, stations, rename)
    q_fit(input$path, input$site, input$site_text, input$stations, input$renames,
          if (is.null(by)) "" else by, shape, beta_range[1], beta_range[2], input$paths,
          input$names, chosen$cloud, chosen$diurnal)
  }, call)
  table <- .yes_no_logical(.outcome(outcome, call))
  if (nrow(frame) == 0)
    warning(.note("frame: no rows: the table holds no fit", "no_rows", call, argument = "frame"))
  structure(table, class = c("quorvane_fit", "data.frame"),
            input = list(site = site, stations = stations, rename = rename))
}

# The model whose best lines the methods show: cloud_shape, or
# diurnal_shape in a table of it alone.
.shown_model <- function(x) {
  if (!any(x$model == "cloud_shape") && any(x$model == "diurnal_shape")) "diurnal_shape"
  else "cloud_shape"
}

# The lines of the best shape of each station and period (NA best: none).
.best_lines <- function(x) {
  x <- as.data.frame(x)
  x[!is.na(x$best) & x$best & x$model == .shown_model(x), , drop = FALSE]
}

# Whether `x` still holds the columns the methods read.
.is_fit_table <- function(x) {
  all(c("station", "period", "model", "shape", "beta", "best") %in% names(x))
}

# "station period" names of lines, the period alone without stations.
.line_names <- function(lines) {
  if (all(lines$station == "")) lines$period else paste(lines$station, lines$period)
}

# The first line printed and summarised: stations, periods, shapes tried.
.fit_heading <- function(x) {
  shapes <- sort(unique(x$shape[x$model %in% c("cloud_shape", "diurnal_shape")]))
  periods <- unique(x$period)
  by <- if (identical(periods, "all")) "the whole record"
        else if (any(periods %in% c("DJF", "MAM", "JJA", "SON"))) "season" else "month"
  stations <- unique(x$station)
  paste0("quorvane fit: ", if (all(stations == "")) "one site" else
           paste(length(stations), if (length(stations) == 1) "station" else "stations"),
         ", ", if (by == "the whole record") by else paste("by", by),
         if (length(shapes) == 1) ", shape " else ", shapes ", paste(shapes, collapse = ", "),
         if (.shown_model(x) == "diurnal_shape") " (the model through the day)")
}

#' @export
print.quorvane_fit <- function(x, ...) {
  if (!.is_fit_table(x)) return(NextMethod())
  cat(.fit_heading(x), "\n", sep = "")
  best <- .best_lines(x)
  if (!nrow(best)) {
    cat("no best shape: no rows to fit\n")
  } else {
    cat("the best shape of each ", if (all(best$station == "")) "period" else "station and period",
        " (", nrow(x), " lines in all: as.data.frame()):\n", sep = "")
    columns <- intersect(c("station", "period", "shape", "beta", "n", "rmse_percent",
                           "skill_percent", "flags"), names(best))
    if (all(best$station == "")) columns <- setdiff(columns, "station")
    print(best[columns], row.names = FALSE, ...)
  }
  invisible(x)
}

#' @export
summary.quorvane_fit <- function(object, ...) {
  if (!.is_fit_table(object)) return(NextMethod())
  table <- as.data.frame(object)
  best <- .best_lines(table)
  columns <- intersect(c("station", "period", "shape", "beta", "n", "rmse_percent", "mbe_percent",
                         "r2", "loyo_rmse_percent", "skill_percent", "flags"), names(best))
  out <- best[columns]
  for (model in c("one_minus_n", "power", "linear")) {
    lines <- table[table$model == model, , drop = FALSE]
    at <- match(paste(best$station, best$period), paste(lines$station, lines$period))
    out[[paste0("rmse_", model)]] <- lines$rmse_percent[at]
  }
  row.names(out) <- NULL
  structure(out, class = c("summary.quorvane_fit", "data.frame"), heading = .fit_heading(table))
}

#' @export
print.summary.quorvane_fit <- function(x, ...) {
  cat(attr(x, "heading"), "\n", sep = "")
  cat("the best shape of each station and period, with the RMSE (percent of the day length)",
      "of the baselines beside:\n")
  print(structure(x, class = "data.frame", heading = NULL), row.names = FALSE, ...)
  invisible(x)
}

#' @export
coef.quorvane_fit <- function(object, ...) {
  best <- .best_lines(object)
  matrix(c(best$shape, best$beta), ncol = 2,
         dimnames = list(.line_names(best), c("shape", "beta")))
}

#' The Model of a Fit on Rows
#'
#' The model's values of rows of a daily series with the beta and shape a
#' fit chose for each row's station and period (the best cloud shape's line
#' of \code{\link{fit_model}}'s table, or with \code{diurnal = TRUE} the
#' best line of the model through the day): the doubles
#' \command{quorvane-series --fits} writes for the rows, those of
#' \command{quorvane-series} with that beta and shape.
#'
#' @param object a table of \code{\link{fit_model}}.
#' @param newdata a data frame of rows as \code{fit_model} reads its
#'   \code{frame}: \code{date}, the site as the fit took it (its
#'   \code{site}, \code{stations} or latitude and longitude columns),
#'   \code{station} for a fit of several stations, and the cloud cover
#'   (\code{cloud_cover}, \code{cloud_oktas} or \code{cloud_percent}), or
#'   for \code{type = "cover"} the sunshine; renamed by the fit's
#'   \code{rename}.  Other columns are ignored.
#' @param type \code{"hours"}: the sunshine duration of each row's cover,
#'   hours (\code{model_sunshine_hours} of \command{quorvane-series});
#'   \code{"percent"}: the same in percent of the day length
#'   (\code{model_sunshine_percent}); \code{"cover"}: the cover
#'   \command{sd2cover} gives the row's sunshine (\code{model_cloud_cover}).
#' @param site,stations,rename how \code{newdata} is read, as
#'   \code{\link{fit_model}} takes them: by default as the fit read its frame
#'   (the table's attribute \code{"input"}, which subsetting the table with
#'   \code{[} drops).
#' @param diurnal \code{TRUE}: the best \code{diurnal_shape} lines and the
#'   model through the day (\command{quorvane-series --fits --diurnal});
#'   \code{FALSE}: the best \code{cloud_shape} lines, evaluated daily.
#' @param ... not used.
#' @details
#'   A row's period is that of its date in the fit's division (the whole
#'   record, its month or its season); a row whose station and period the
#'   table holds no best line for (a period the fit had no rows in, a
#'   station it did not fit) gets \code{NA}, as does a row the model leaves
#'   empty (a missing or out-of-range cover, a polar night's percentage).
#'   A table without any best line of the model asked for is refused (rule
#'   \code{"no_best_line"}).
#' @return Doubles, one a row of \code{newdata}.
#' @section Errors:
#'   As \code{\link{fit_model}}'s: the rows' refusals of class
#'   \code{"quorvane_refusal"} (\code{newdata: row 2: ...}), no cloud column
#'   (or no sunshine column for \code{type = "cover"}); and a table that is
#'   none of \code{fit_model}'s, or one without \code{"cloud_shape"} lines
#'   (a fit of \code{models = "diurnal_shape"} alone).
#' @seealso \code{\link{fit_model}}, \code{\link{sunshine_hours}}
#' @examples
#' days <- seq(as.Date("2005-01-01"), as.Date("2006-12-31"), by = "day")
#' cover <- rep(0:8, length.out = length(days)) / 8
#' frame <- data.frame(date = days, cloud_cover = cover,
#'                     sunshine_hours = sunshine_hours(cover, days, 54, 9, 0.5, 1))
#' seasons <- fit_model(frame, site = "54 0 0 9 0 0", by = "season")
#' new <- data.frame(date = as.Date(c("2007-01-15", "2007-07-15")), cloud_oktas = c(2, 6))
#' predict(seasons, new)
#' predict(seasons, new, type = "percent")
#' @export
predict.quorvane_fit <- function(object, newdata, type = c("hours", "percent", "cover"),
                                 site = attr(object, "input")$site,
                                 stations = attr(object, "input")$stations,
                                 rename = attr(object, "input")$rename, diurnal = FALSE,
                                 ...) {
  call <- sys.call()
  outcome <- .with_call({
    if (missing(newdata)) .fail("newdata", "newdata: give the rows to model, a data frame")
    if (!is.character(type) || !length(type) || !type[1] %in% c("hours", "percent", "cover"))
      .fail("type", "type: ", .shown(type), " is none of \"hours\", \"percent\", \"cover\"")
    type <- type[1]
    diurnal <- .flag(diurnal, "diurnal")
    if (!.is_fit_table(object))
      .fail("object", "object: no table of fit_model(): it lacks its columns")
    data <- .frame_input(newdata, site, stations, rename)
    data$names[data$names == "frame"] <- "newdata"
    table <- as.data.frame(object)
    q_predict(data$path, data$site, data$site_text, data$stations, data$renames,
              as.character(table$station), as.character(table$period),
              as.character(table$model), as.logical(table$best), as.double(table$shape),
              as.double(table$beta), type, diurnal, data$paths, data$names)
  }, call)
  .outcome(outcome, call)$value
}
