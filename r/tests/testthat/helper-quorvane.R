# A number's text read as the commands read numbers (correctly rounded), for
# expected values written as the shortest texts the commands print.
exact <- function(text) quorvane:::q_csv_number(text)

# The command `name` of the build tree in QUORVANE_BIN, or "" when the tests
# run without one (then the comparisons with the commands are skipped).
command_path <- function(name) {
  bin <- Sys.getenv("QUORVANE_BIN")
  if (!nzchar(bin)) return("")
  path <- file.path(bin, name)
  if (!file.exists(path)) stop("QUORVANE_BIN=", bin, " holds no ", name)
  path
}

skip_without_command <- function(name) {
  skip_if(!nzchar(command_path(name)), paste("QUORVANE_BIN is not set: no", name))
}

# Runs a command with `args`; fails the test unless it ends with status 0.
run_command <- function(name, args) {
  out <- suppressWarnings(system2(command_path(name), shQuote(args), stdout = TRUE,
                                  stderr = FALSE))
  status <- attr(out, "status")
  expect_true(is.null(status) || status == 0, info = paste(name, paste(args, collapse = " ")))
  out
}

# A CSV file as the package makes its frames (numbers read as the commands
# read them).
csv_frame <- function(path, text_columns = character(0)) {
  quorvane:::q_csv_frame(path, text_columns)
}

extdata <- function(name) system.file("extdata", name, package = "quorvane", mustWork = TRUE)

# A table of fit_model() as the plain data frame of quorvane-fit's CSV:
# without its class and the input it keeps for predict().
plain <- function(table) {
  table <- as.data.frame(table)
  attr(table, "input") <- NULL
  table
}
