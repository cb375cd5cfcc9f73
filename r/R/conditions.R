# The package's conditions.  Every error it raises is of class
# "quorvane_error" and every warning of class "quorvane_warning", so that a
# caller can catch them all, or one kind:
#
#   quorvane_refusal         the library refuses data: a file, a frame's row
#                            (the fields name the parts)
#   quorvane_argument_error  an argument of an R function is wrong
#   quorvane_note            a warning: rows left out, a beta at the edge,
#                            covers outside 0 to 1, no rows, ...
#
# Each carries the user's call; the fields of a note and a refusal are
# rule, file, row, line, column, field, value and argument (NA where it
# names none), of an argument error the argument.

# The fields a refusal or note names, all NA.
.no_parts <- list(rule = NA_character_, file = NA_character_, row = NA_real_, line = NA_real_,
                  column = NA_real_, field = NA_character_, value = NA_character_,
                  argument = NA_character_)

# An argument error: `message` names the argument first ("shape[2]: 4 is
# no cloud shape: ..."); `argument` is its name (NA for none).
.argument_error <- function(message, argument = NA_character_, call = NULL) {
  structure(class = c("quorvane_argument_error", "quorvane_error", "error", "condition"),
            list(message = message, call = call, argument = argument))
}

# Stops with an argument error on `argument`, the message pasted from `...`.
.fail <- function(argument, ...) stop(.argument_error(paste0(...), argument))

# A note of the package: a warning with the parts of a library note, its
# `rule` a stable code ("cover_outside", "no_rows", ...).
.note <- function(message, rule, call = NULL, argument = NA_character_) {
  parts <- .no_parts
  parts$rule <- rule
  parts$argument <- argument
  structure(class = c("quorvane_note", "quorvane_warning", "warning", "condition"),
            c(list(message = message, call = call), parts))
}

# Evaluates `expr`; an error it raises is raised again with `call`, the
# user's call, so that messages read "Error in sunshine_percent(...)": the
# package's own conditions as they are, the glue's refusals of arguments
# (C++ exceptions) as argument errors, any other error with its class.
.with_call <- function(expr, call) {
  tryCatch(expr,
           quorvane_error = function(e) {
             e$call <- call
             stop(e)
           },
           "Rcpp::exception" = function(e) {
             stop(.argument_error(conditionMessage(e), q_refused_argument(), call))
           },
           error = function(e) {
             e$call <- call
             stop(e)
           })
}

# One warning where covers lie outside 0 to 1 (the model gives them NA):
# their count, and the hint of a cover in percent.
.warn_outside <- function(cover, call) {
  outside <- q_count_outside(cover)
  if (outside > 0)
    warning(.note(paste0("cover: ", format(outside, scientific = FALSE), " of ",
                         format(length(cover), scientific = FALSE),
                         " values lie outside 0 to 1 and give NA: covers are fractions from ",
                         "0 to 1; a cover in percent needs / 100"),
                  "cover_outside", call, argument = "cover"))
}
