\name{read}
\alias{read}
\title{Daily Station Records as One Series}
\description{
  The daily sunshine and cloud records of four archives, as they publish
  them, read as one tidy series: the data frame of what
  \command{quorvane-import} writes, a row for every station and day any file
  holds a record for, sorted by station and date.
}
\usage{
read(format, files, keep_suspect = FALSE, keep_flagged = FALSE, cloud = "ACSH")
}
\arguments{
  \item{format}{the archive: \code{"ecad"} (ECA&D \file{SS_*.txt} and
    \file{CC_*.txt}, joined on station and date), \code{"ghcn"} (GHCN-Daily
    \file{.dly}), \code{"dwd"} (DWD \file{produkt_klima_tag_*.txt}) or
    \code{"knmi"} (KNMI \file{etmgeg_*.txt}).}
  \item{files}{paths of the files, one or more.}
  \item{keep_suspect}{ECA&D: keep values of quality code 1 (suspect).}
  \item{keep_flagged}{GHCN-Daily: keep values with a quality flag.}
  \item{cloud}{GHCN-Daily: the cloudiness element, \code{"ACSH"} or
    \code{"ACSC"} (sunrise to sunset) or \code{"ACMH"} or \code{"ACMC"}
    (midnight to midnight).}
}
\details{
  Each conversion is one IEEE double operation on the provider's number:
  ECA&D sunshine in 0.1 h / 10 and oktas / 8; GHCN-Daily minutes / 60 and
  percent / 100; DWD hours as read and eighths / 8; KNMI 0.1 h / 10 (-1,
  under 0.05 h, as 0) and octants / 8.  A value the provider does not give
  as valid (its missing code, a suspect or flagged value, KNMI's sky
  invisible, a cover outside 0 to 1, a negative sunshine) is \code{NA}.
}
\value{
  A data frame with the columns of \command{quorvane-import}'s series:
  \code{station} (the provider's identifier without its padding, text),
  \code{date} (\code{Date}), \code{sunshine_hours} (hours),
  \code{cloud_cover} (fraction 0 to 1) and \code{cloud_window} (\code{"24h"}
  or \code{"daytime"}: how the provider forms its cloud mean).  Its
  attribute \code{"summary"} holds one line per station: its days, and per
  quantity the values kept and not kept by reason.
}
\section{Errors}{
  A file of another format, a line or field that breaks the format (a
  GHCN-Daily line cut short anywhere in the file, too), a value given twice
  for a station and day or a file named twice stops with the message
  \command{quorvane-import} gives, naming the file, the line and the
  field, as a condition of class \code{c("quorvane_refusal",
  "quorvane_error", "error", "condition")} whose fields name the parts as
  \code{\link{fit}}'s do (\code{rule}, \code{file}, \code{line},
  \code{column}, \code{field}, \code{value}).  Where GHCN-Daily files hold no line of \code{cloud} but
  lines of another cloudiness element, a warning says which.
}
\seealso{\code{\link{fit}}, \code{\link{sunshine_percent}}}
\examples{
ss <- system.file("extdata", "SS_SOUID000456.txt", package = "quorvane")
cc <- system.file("extdata", "CC_SOUID000457.txt", package = "quorvane")
series <- read("ecad", c(ss, cc))
series
attr(series, "summary")

# The model's sunshine for each day's cover at the station's site
series$model_hours <- sunshine_hours(series$cloud_cover, series$date, 49.75, 7.05, 0.5, 1)
}
