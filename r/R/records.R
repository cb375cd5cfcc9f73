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
      stop("format: \"", format, "\" is no format: give \"ecad\", \"ghcn\", \"dwd\" or \"knmi\"",
           call. = FALSE)
    if (!is.character(files) || !length(files) || anyNA(files))
      stop("files: give the paths of one or more files", call. = FALSE)
    .flag(keep_suspect, "keep_suspect")
    .flag(keep_flagged, "keep_flagged")
    .one_text(cloud, "cloud")
    if (keep_suspect && format != "ecad")
      stop("keep_suspect is an option of the format ecad, not of ", format, call. = FALSE)
    if (keep_flagged && format != "ghcn")
      stop("keep_flagged is an option of the format ghcn, not of ", format, call. = FALSE)
    if (!missing(cloud) && format != "ghcn")
      stop("cloud is an option of the format ghcn, not of ", format, call. = FALSE)
    if (!cloud %in% c("ACSH", "ACSC", "ACMH", "ACMC"))
      stop("cloud: \"", cloud, "\" is not \"ACSH\", \"ACSC\", \"ACMH\" or \"ACMC\"", call. = FALSE)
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

# The site as six numbers: a numeric vector of six, or a text of six
# numbers as quorvane-fit's --site takes it.
.site_numbers <- function(site) {
  if (is.numeric(site) && length(site) == 6 && all(is.finite(site))) return(as.double(site))
  if (is.character(site) && length(site) == 1 && !is.na(site)) {
    outcome <- q_site(site)
    if (!isTRUE(outcome$ok))
      stop(sub("^--site", "site", outcome$messages[length(outcome$messages)]), call. = FALSE)
    return(outcome$value)
  }
  stop("site: give six finite numbers (LAT_DEG LAT_MIN LAT_SEC LON_DEG LON_MIN LON_SEC), ",
       "as a numeric vector or one text", call. = FALSE)
}

fit <- function(frame, site = NULL, stations = NULL, by = NULL, shapes = 1:3,
                beta_range = c(-2, 10)) {
  call <- sys.call()
  rename <- character(0)
  outcome <- .with_call({
    if (!is.data.frame(frame)) stop("frame: give a data frame", call. = FALSE)
    if (!is.null(site) && !is.null(stations))
      stop("the site is given twice: by site and by stations", call. = FALSE)
    six <- if (is.null(site)) numeric(0) else .site_numbers(site)
    if (!is.null(by)) {
      .one_text(by, "by")
      if (!by %in% c("month", "season"))
        stop("by: \"", by, "\" is neither \"month\" nor \"season\"", call. = FALSE)
    }
    shapes <- .numbers(shapes, "shapes")
    if (setequal(shapes, 1:3) && length(shapes) == 3) {
      shape <- 0L
    } else if (length(shapes) == 1 && shapes %in% 1:3) {
      shape <- as.integer(shapes)
    } else {
      stop("shapes: give 1:3 or one shape of 1 (cuboidal), 2 (cylindrical), 3 ",
           "(semi-ellipsoidal), not ", paste(shapes, collapse = ", "), call. = FALSE)
    }
    beta_range <- .numbers(beta_range, "beta_range")
    if (length(beta_range) != 2 || !all(is.finite(beta_range)))
      stop("beta_range: give two finite numbers, c(MIN, MAX)", call. = FALSE)
    if (!(beta_range[1] < beta_range[2]) || !is.finite(beta_range[2] - beta_range[1]))
      stop("beta_range: c(", beta_range[1], ", ", beta_range[2], ") is no range: ",
           "MIN must be below MAX", call. = FALSE)
    list_path <- ""
    if (is.data.frame(stations)) {
      if (ncol(stations) != 7 || !all(vapply(stations[2:7], is.numeric, logical(1))))
        stop("stations: give a data frame of a name and six numbers (LAT_DEG LAT_MIN LAT_SEC ",
             "LON_DEG LON_MIN LON_SEC)", call. = FALSE)
      list_path <- tempfile("stations", fileext = ".txt")
      on.exit(unlink(list_path), add = TRUE)
      q_write_stations(as.character(stations[[1]]), as.matrix(stations[2:7]), list_path)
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
  .outcome(outcome, call, rename)
}
