# Ctrl-C during a long call ends it with R's interrupt, and the package goes
# on working.  Each case runs in a child Rscript, which makes a short call,
# starts a call that takes a minute or more on this machine, has itself
# sent SIGINT half a second into it and catches the interrupt; then the
# short call made again must give what it gave before.  The only limit of
# time is a timeout far below the long call's own length, so that a call
# that Ctrl-C does not stop fails by it.

interrupt_cases <- list(
  # One station of 2,400 years, ten days a year, each day at a latitude of
  # its own: each shape's fit leaves out each year in turn.
  fit = c(
    "set.seed(1)",
    "series <- function(years) {",
    "  i <- seq_len(10 * years) - 1",
    "  cover <- runif(length(i))",
    "  data.frame(date = sprintf('%04d-%02d-%02d', 1000 + i %/% 10, 1 + i %% 12, 1 + i %% 28),",
    "             latitude = runif(length(i), -60, 60), longitude = 10,",
    "             sunshine_hours = pmax(0, 12 * (1 - cover) + rnorm(length(i))),",
    "             cloud_cover = cover)",
    "}",
    "small <- series(3)",
    "large <- series(2400)",
    "short <- function() fit_model(small)",
    "long <- function() fit_model(large)"),
  # 2e7 days, each at a latitude of its own: 3 us each.
  model = c(
    "lat <- seq(-60, 60, length.out = 2e7)",
    "short <- function() cloud_cover(40, as.Date('2001-03-01'), lat[1:1000], 10, 1, 3)",
    "long <- function() cloud_cover(40, as.Date('2001-03-01'), lat, 10, 1, 3)")
)

for (case in names(interrupt_cases)) {
  test_that(paste("Ctrl-C ends a long call:", case), {
    skip_on_os("windows")
    library_path <- dirname(system.file(package = "quorvane"))
    script <- tempfile("interrupt", fileext = ".R")
    on.exit(unlink(script), add = TRUE)
    writeLines(c(
      sprintf("library(quorvane, lib.loc = %s)", deparse(library_path)),
      interrupt_cases[[case]],
      "before <- short()",
      "system2('sh', c('-c', shQuote(sprintf('sleep 0.5; kill -INT %d', Sys.getpid()))),",
      "        wait = FALSE)",
      "outcome <- tryCatch({ long(); 'completed' }, interrupt = function(e) 'interrupted')",
      "cat(outcome, '\\n', sep = '')",
      "cat(if (identical(before, short())) 'same' else 'different', '\\n', sep = '')"),
      script)
    out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                    c("--vanilla", shQuote(script)), stdout = TRUE,
                                    stderr = TRUE, timeout = 20))
    expect_null(attr(out, "status"))
    expect_equal(tail(out, 2), c("interrupted", "same"))
  })
}
