# The model on vectors: each function checks its arguments' types and
# lengths, takes the month and day of each date, and hands the vectors to
# its own function of the model's library (q_sunrise for sunrise, ...,
# src/quorvane.cpp), which recycles them.

# Evaluates `expr`; an error it raises is raised again with `call`, the
# user's call, so that messages read "Error in sunshine_percent(...)".
.with_call <- function(expr, call) {
  tryCatch(expr, error = function(e) stop(simpleError(conditionMessage(e), call)))
}

# A numeric argument as doubles; NA of any type counts as a number.  Texts,
# factors and logical values are no numbers to R (is.numeric), nor here:
# "name: <its first value> is no number".
.numbers <- function(x, name) {
  if (is.numeric(x) && !is.object(x)) return(as.double(x))
  if (is.logical(x) && all(is.na(x))) return(as.double(x))
  stop(name, ": ", .first_shown(x), " is no number", call. = FALSE)
}

# The first value of `x` that is not NA, as a message shows it: a text
# quoted, a factor's label quoted, an object by its class.
.first_shown <- function(x) {
  if (is.factor(x)) x <- as.character(x)
  if (is.object(x) || !is.atomic(x)) return(paste("a", class(x)[1]))
  given <- x[!is.na(x)]
  if (!length(given)) return("NA")
  if (is.character(given)) return(encodeString(given[1], quote = "\""))
  format(given[1])
}

# "name" for an argument of one value, "name[i]" for element i of a longer
# one (as the C++ glue names them).
.element <- function(name, length, i) if (length == 1) name else paste0(name, "[", i, "]")

# The shape codes by name, as the Python package takes them.
.shape_names <- c(cuboidal = 1, cylindrical = 2, "semi-ellipsoidal" = 3)

# A shape argument as doubles: numbers (checked against 1, 2, 3 by the
# library's functions), or the names of the shapes, "cuboidal",
# "cylindrical", "semi-ellipsoidal" (in any case, blanks around ignored).
.shapes <- function(x, name = "shape") {
  if (is.factor(x)) x <- as.character(x)
  if (!is.character(x) || is.object(x)) return(.numbers(x, name))
  codes <- unname(.shape_names[tolower(trimws(x))])
  unknown <- which(!is.na(x) & is.na(codes))
  if (length(unknown))
    stop(.element(name, length(x), unknown[1]), ": ", encodeString(x[unknown[1]], quote = "\""),
         " is no cloud shape: give ", q_shape_choices(), call. = FALSE)
  as.double(codes)
}

# A date argument as list(month, day): Date values, or texts "YYYY-MM-DD"
# (or "YYYYMMDD") read as quorvane-series reads its date column.
.dates <- function(date, name = "date") {
  if (inherits(date, "Date")) {
    parts <- as.POSIXlt(date)
    return(list(month = as.integer(parts$mon + 1L), day = as.integer(parts$mday)))
  }
  if (is.factor(date)) date <- as.character(date)
  if (is.character(date) && !is.object(date)) return(q_date_parts(date, name))
  if (is.logical(date) && all(is.na(date)))
    return(list(month = rep(NA_integer_, length(date)), day = rep(NA_integer_, length(date))))
  # A date-time is an instant: its calendar day depends on a time zone,
  # which R leaves to the session for most of them; as.Date(x, tz = ...)
  # names it.
  if (inherits(date, c("POSIXct", "POSIXlt")))
    stop(name, ": date-times are no dates: give Date values or \"YYYY-MM-DD\" texts ",
         "(as.Date(x, tz = ...) makes dates of date-times)", call. = FALSE)
  stop(name, ": ", .first_shown(date), " is no date: give Date values or \"YYYY-MM-DD\" texts",
       call. = FALSE)
}

# The length of the result under R's recycling rule: the longest
# argument's, or 0 when any argument is empty; an error when a length does
# not divide the longest.
.recycled_length <- function(lengths) {
  if (any(lengths == 0)) return(0)
  n <- max(lengths)
  if (any(n %% lengths != 0)) {
    long <- lengths[lengths > 1]
    shown <- paste0(names(long), " has ", long, " values", collapse = ", ")
    stop("the lengths do not recycle: ", shown, "; each length must divide the longest",
         call. = FALSE)
  }
  n
}

# The result takes the dimensions and names of the first argument as long
# as itself, as R's arithmetic does.
.shaped_as <- function(result, args) {
  for (a in args) {
    if (length(a) != length(result)) next
    if (!is.null(dim(a))) {
      dim(result) <- dim(a)
      dimnames(result) <- dimnames(a)
    } else if (!is.null(names(a))) {
      names(result) <- names(a)
    }
    break
  }
  result
}

# `fun`, the library's function of the model, on the arguments (a named
# list, in the order of the function's signature; the first is the
# observation where there is one): each as the library takes it, under its
# name there (a date as its month and day), and the length of the result;
# `diurnal` (TRUE or FALSE) where the function takes one.
.model <- function(fun, args, call, diurnal = NULL) {
  .with_call({
    given <- list()
    for (name in names(args)) {
      value <- args[[name]]
      if (name == "date") {
        dates <- .dates(value)
        given$month <- dates$month
        given$day <- dates$day
      } else if (name %in% c("latitude", "longitude", "beta")) {
        given[[name]] <- if (is.null(value)) numeric(0) else .numbers(value, name)
      } else if (name == "shape") {
        given$shape <- if (is.null(value)) numeric(0) else .shapes(value)
      } else {
        given[[name]] <- .numbers(value, name)
      }
    }
    given$n_rows <- .recycled_length(vapply(args, length, numeric(1)))
    if (!is.null(diurnal)) {
      if (!is.logical(diurnal) || length(diurnal) != 1 || is.na(diurnal))
        stop("diurnal: give TRUE or FALSE (one value, not NA)", call. = FALSE)
      given$diurnal <- diurnal
    }
    .shaped_as(do.call(fun, given), args)
  }, call)
}

day_of_year <- function(date) {
  .model(q_day_of_year, list(date = date), sys.call())
}

sunrise <- function(date, latitude, longitude) {
  .model(q_sunrise, list(date = date, latitude = latitude, longitude = longitude), sys.call())
}

sunset <- function(date, latitude, longitude) {
  .model(q_sunset, list(date = date, latitude = latitude, longitude = longitude), sys.call())
}

day_length <- function(date, latitude, longitude) {
  .model(q_day_length, list(date = date, latitude = latitude, longitude = longitude),
         sys.call())
}

shape_factor <- function(date, latitude, longitude, beta, shape, diurnal = FALSE) {
  .model(q_shape_factor, list(date = date, latitude = latitude, longitude = longitude,
                              beta = beta, shape = shape), sys.call(), diurnal)
}

sunshine_percent <- function(cover, date, latitude, longitude, beta, shape, diurnal = FALSE) {
  .model(q_sunshine_percent, list(cover = cover, date = date, latitude = latitude,
                                  longitude = longitude, beta = beta, shape = shape),
         sys.call(), diurnal)
}

sunshine_hours <- function(cover, date, latitude, longitude, beta, shape, diurnal = FALSE) {
  .model(q_sunshine_hours, list(cover = cover, date = date, latitude = latitude,
                                longitude = longitude, beta = beta, shape = shape),
         sys.call(), diurnal)
}

cloud_cover <- function(sunshine_percent, date, latitude, longitude, beta, shape,
                        diurnal = FALSE) {
  .model(q_cloud_cover, list(sunshine_percent = sunshine_percent, date = date,
                             latitude = latitude, longitude = longitude, beta = beta,
                             shape = shape), sys.call(), diurnal)
}

cloud_cover_continuous <- function(sunshine_percent, date, latitude, longitude, beta, shape,
                                   diurnal = FALSE) {
  .model(q_cloud_cover_continuous, list(sunshine_percent = sunshine_percent, date = date,
                                        latitude = latitude, longitude = longitude,
                                        beta = beta, shape = shape), sys.call(), diurnal)
}
