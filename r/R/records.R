# The records and the calibration: quorvane-import's series and
# quorvane-fit's table as data frames, made by the same library functions
# as the commands (q_read, q_fit in src/quorvane.cpp).

# Raises the outcome's failure as an error with the user's call (its last
# message; any before it as warnings), or gives its value with its
# messages as warnings.  `rename` maps the text of temporary paths to what
# the user knows them as.
.outcome <- function(outcome, call, rename = character(0)) {
  messages <- .renamed(outcome$messages, rename)
  if (!isTRUE(outcome$ok)) {
    if (!length(messages)) messages <- "failed"
    for (m in utils::head(messages, -1)) warning(simpleWarning(m, call))
    stop(simpleError(messages[length(messages)], call))
  }
  for (m in messages) warning(simpleWarning(m, call))
  outcome$value
}

# Messages with each temporary path named as its argument: "<path>: line L"
# becomes "<name>: row L - 1" for a frame (whose header is line 1),
# "<name>: row L" for a station list (which has none).
.renamed <- function(messages, rename) {
  for (path in names(rename)) {
    name <- rename[[path]]
    header <- name == "frame"
    pattern <- paste0(path, ": line ")
    hit <- startsWith(messages, pattern)
    for (i in which(hit)) {
      rest <- substring(messages[i], nchar(pattern) + 1L)
      line <- as.numeric(sub("^([0-9]+).*", "\\1", rest))
      tail <- sub("^[0-9]+", "", rest)
      messages[i] <- if (header && line == 1) paste0(name, tail)
                     else paste0(name, ": row ", format(line - header, scientific = FALSE), tail)
    }
    messages <- gsub(path, name, messages, fixed = TRUE)
  }
  messages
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

# The site as six numbers: a numeric vector of six, or a text of six
# numbers as quorvane-fit's --site takes it.
.site_numbers <- function(site) {
  if (is.numeric(site) && length(site) == 6) {
    if (!all(is.finite(site)))
      stop("site: ", format(site[!is.finite(site)][1]), " is no number", call. = FALSE)
    return(as.double(site))
  }
  if (is.character(site) && length(site) == 1 && !is.na(site)) {
    outcome <- q_site(site)
    if (!isTRUE(outcome$ok))
      stop(sub("^--site", "site", outcome$messages[length(outcome$messages)]), call. = FALSE)
    return(outcome$value)
  }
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
  rename <- character(0)
  outcome <- .with_call({
    if (!is.null(by) && !(is.character(by) && length(by) == 1 && by %in% c("month", "season")))
      stop("by: ", .shown(by), " is neither NULL, \"month\" nor \"season\"", call. = FALSE)
    if (!is.null(site) && !is.null(stations))
      stop("site and stations: the site is given twice: give one", call. = FALSE)
    shape <- .shape_choice(shapes)
    beta_range <- .beta_range(beta_range)
    if (!is.data.frame(frame))
      stop("frame: a ", class(frame)[1], ", not a data frame", call. = FALSE)
    six <- if (is.null(site)) numeric(0) else .site_numbers(site)
    list_path <- ""
    if (is.data.frame(stations)) {
      list_path <- tempfile("stations", fileext = ".txt")
      on.exit(unlink(list_path), add = TRUE)
      .write_stations(stations, list_path)
      rename[list_path] <- "stations"
    } else if (!is.null(stations)) {
      list_path <- path.expand(.one_text(stations, "stations"))
    }
    path <- tempfile("frame", fileext = ".csv")
    on.exit(unlink(path), add = TRUE)
    q_write_csv(.csv_columns(frame), names(frame), path)
    rename[path] <- "frame"
    q_fit(path, six, list_path, if (is.null(by)) "" else by, shape, beta_range[1],
          beta_range[2])
  }, call)
  .yes_no_logical(.outcome(outcome, call, rename))
}
