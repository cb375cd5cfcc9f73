# The records and the calibration: quorvane-import's series and
# quorvane-fit's table as data frames, made by the same library functions
# as the commands (q_read, q_fit in src/quorvane.cpp).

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
# before it as warnings), or gives its value with its notes and hints as
# warnings.
.outcome <- function(outcome, call) {
  refused <- NULL
  for (r in outcome$refusals) {
    if (isTRUE(r$note)) warning(.refusal_condition(r, call))
    else refused <- r
  }
  if (!isTRUE(outcome$ok)) {
    if (is.null(refused))
      refused <- list(message = "failed", rule = "message", file = NA_character_, row = NA_real_,
                      line = NA_real_, column = NA_real_, field = NA_character_,
                      value = NA_character_, argument = NA_character_)
    stop(.refusal_condition(refused, call))
  }
  for (m in outcome$messages) warning(simpleWarning(m, call))
  outcome$value
}

.one_text <- function(x, name) {
  if (!is.character(x) || length(x) != 1 || is.na(x))
    stop(name, ": give one text", call. = FALSE)
  x
}

.flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1 || is.na(x))
    stop(name, ": give TRUE or FALSE", call. = FALSE)
  x
}

read <- function(format, files, keep_suspect = FALSE, keep_flagged = FALSE, cloud = "ACSH") {
  call <- sys.call()
  outcome <- .with_call({
    formats <- c("ecad", "ghcn", "dwd", "knmi")
    .one_text(format, "format")
    if (!format %in% formats)
      stop("format: ", encodeString(format, quote = "\""), " is no format: ecad, ghcn, dwd or knmi",
           call. = FALSE)
    if (!is.character(files) || anyNA(files))
      stop("files: give the paths of the files, as texts", call. = FALSE)
    .flag(keep_suspect, "keep_suspect")
    .flag(keep_flagged, "keep_flagged")
    .one_text(cloud, "cloud")
    if (keep_suspect && format != "ecad")
      stop("keep_suspect is an option of the format ecad, not of ", format, call. = FALSE)
    if (keep_flagged && format != "ghcn")
      stop("keep_flagged is an option of the format ghcn, not of ", format, call. = FALSE)
    if (cloud != "ACSH" && format != "ghcn")
      stop("cloud is an option of the format ghcn, not of ", format, call. = FALSE)
    if (!cloud %in% c("ACSH", "ACSC", "ACMH", "ACMC"))
      stop("cloud: ", encodeString(cloud, quote = "\""), " is not ACSH, ACSC, ACMH or ACMC",
           call. = FALSE)
    if (!length(files)) stop("files: no file given", call. = FALSE)
    q_read(format, path.expand(files), keep_suspect, keep_flagged, cloud)
  }, call)
  frame <- .outcome(outcome, call)
  frame$date <- as.Date(frame$date)
  attr(frame, "summary") <- outcome$summary
  frame
}

# A data frame's columns as q_write_csv takes them: dates as "YYYY-MM-DD",
# factors as their labels.
.csv_columns <- function(frame) {
  lapply(names(frame), function(name) {
    x <- frame[[name]]
    if (inherits(x, "Date")) return(format(x, "%Y-%m-%d"))
    if (inherits(x, c("POSIXct", "POSIXlt")))
      stop("frame: column ", name, " holds date-times: as.Date() makes dates of them",
           call. = FALSE)
    if (is.factor(x)) return(as.character(x))
    if (is.numeric(x) && is.object(x)) return(unclass(x))
    if (is.atomic(x) && !is.object(x) && is.null(dim(x))) return(x)
    stop("frame: column ", name, " is neither numbers, texts, logical values nor dates",
         call. = FALSE)
  })
}

# An argument as a message shows it: R's deparsed expression of its value.
.shown <- function(x) paste(deparse(x, width.cutoff = 500L), collapse = " ")

# The site as q_fit takes it: six finite numbers (a numeric vector of six)
# or a text of six numbers as quorvane-fit's --site takes it; the library
# reads the text and checks either by the site rule.
.site_argument <- function(site) {
  if (is.null(site)) return(list(numbers = numeric(0), text = ""))
  if (is.numeric(site) && length(site) == 6) {
    if (!all(is.finite(site)))
      stop("site: ", format(site[!is.finite(site)][1]), " is no number", call. = FALSE)
    return(list(numbers = as.double(site), text = ""))
  }
  if (is.character(site) && length(site) == 1 && !is.na(site))
    return(list(numbers = numeric(0), text = site))
  stop("site: ", .shown(site), " is not six numbers ",
       "(lat_deg lat_min lat_sec lon_deg lon_min lon_sec)", call. = FALSE)
}

# The shapes fit tries: 0 for all three, else the one code.
.shape_choice <- function(shapes) {
  codes <- .shapes(shapes, "shapes")
  unknown <- which(!is.na(codes) & !codes %in% 1:3)
  if (length(unknown))
    stop(.element("shapes", length(codes), unknown[1]), ": ", format(codes[unknown[1]]),
         " is no cloud shape: give ", q_shape_choices(), call. = FALSE)
  if (length(codes) == 3 && identical(sort(codes), c(1, 2, 3))) return(0L)
  if (length(codes) == 1 && codes %in% 1:3) return(as.integer(codes))
  stop("shapes: ", .shown(shapes), ": give the three shapes (1, 2, 3) or one of them",
       call. = FALSE)
}

# The betas fit searches, c(MIN, MAX).
.beta_range <- function(beta_range) {
  if (!(is.numeric(beta_range) || all(is.na(beta_range))) || is.object(beta_range) ||
      length(beta_range) != 2)
    stop("beta_range: ", .shown(beta_range), " is not two numbers (min, max)", call. = FALSE)
  if (!all(is.finite(beta_range)))
    stop("beta_range: ", .shown(beta_range), " is not two finite numbers", call. = FALSE)
  if (!(beta_range[1] < beta_range[2]))
    stop("beta_range: ", .shown(beta_range), ": the minimum must be below the maximum",
         call. = FALSE)
  if (!is.finite(beta_range[2] - beta_range[1]))
    stop("beta_range: ", .shown(beta_range), " is too wide", call. = FALSE)
  as.double(beta_range)
}

# The station list of a data frame, written to `path`: a name column and
# six numbers a row, or six numbers a row named by the row names.
.write_stations <- function(stations, path) {
  if (ncol(stations) == 6)
    stations <- cbind(name = row.names(stations), stations, stringsAsFactors = FALSE)
  if (ncol(stations) != 7)
    stop("stations: a data frame of ", ncol(stations), " columns: give the name and the six ",
         "numbers lat_deg lat_min lat_sec lon_deg lon_min lon_sec", call. = FALSE)
  for (name in names(stations)[2:7])
    if (!is.numeric(stations[[name]]))
      stop("stations: column ", name, ": ", .first_shown(stations[[name]]), " is no number",
           call. = FALSE)
  q_write_stations(as.character(stations[[1]]), as.matrix(stations[2:7]), path)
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

fit <- function(frame, site = NULL, stations = NULL, by = NULL, shapes = 1:3,
                beta_range = c(-2, 10)) {
  call <- sys.call()
  outcome <- .with_call({
    if (!is.null(by) && !(is.character(by) && length(by) == 1 && by %in% c("month", "season")))
      stop("by: ", .shown(by), " is neither NULL, \"month\" nor \"season\"", call. = FALSE)
    if (!is.null(site) && !is.null(stations))
      stop("site and stations: the site is given twice: give one", call. = FALSE)
    shape <- .shape_choice(shapes)
    beta_range <- .beta_range(beta_range)
    if (!is.data.frame(frame))
      stop("frame: a ", class(frame)[1], ", not a data frame", call. = FALSE)
    site <- .site_argument(site)
    list_path <- ""
    # The temporary files, named in refusals as the user gave them.
    paths <- character(0)
    if (is.data.frame(stations)) {
      list_path <- tempfile("stations", fileext = ".txt")
      on.exit(unlink(list_path), add = TRUE)
      .write_stations(stations, list_path)
      paths["stations"] <- list_path
    } else if (!is.null(stations)) {
      list_path <- path.expand(.one_text(stations, "stations"))
    }
    path <- tempfile("frame", fileext = ".csv")
    on.exit(unlink(path), add = TRUE)
    q_write_csv(.csv_columns(frame), names(frame), path)
    paths["frame"] <- path
    q_fit(path, site$numbers, site$text, list_path, if (is.null(by)) "" else by, shape,
          beta_range[1], beta_range[2], unname(paths), names(paths))
  }, call)
  .yes_no_logical(.outcome(outcome, call))
}
