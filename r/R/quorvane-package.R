#' Sunshine Duration under Clouds of Given Cover and Shape
#'
#' The model of the \command{cover2sd} and \command{sd2cover} programs on R
#' vectors and data frames.  For a site and a date, clouds of cover \eqn{N}
#' (a fraction from 0 to 1) and of a shape described by the cloud parameter
#' beta leave part of the astronomically possible sunshine: the model
#' computes the astronomical day (sunrise, sunset, day length, with a rule
#' for polar day and night), a cloud shape factor \eqn{E} for cuboidal (1),
#' cylindrical (2) or semi-ellipsoidal (3) clouds, and integrates the clear
#' fraction \eqn{(1 - N)^E} over the day.
#'
#' \itemize{
#'   \item \code{\link{day_of_year}}, \code{\link{sunrise}}, \code{\link{sunset}},
#'     \code{\link{day_length}}: the astronomical day;
#'   \item \code{\link{shape_factor}}: the cloud shape factor \eqn{E};
#'   \item \code{\link{sunshine_percent}}, \code{\link{sunshine_hours}}: the
#'     sunshine a cover leaves;
#'   \item \code{\link{cloud_cover}}, \code{\link{cloud_cover_continuous}}: the
#'     cover that explains a sunshine duration;
#'   \item \code{\link{daytime_cover}}: the daily cover of the daylight hours
#'     of local solar days, from hourly (or other sub-daily) covers in UTC;
#'   \item \code{\link{read_records}}: daily station records of ECA&D,
#'     GHCN-Daily, DWD and KNMI as one series, with the stations'
#'     coordinates;
#'   \item \code{\link{fit_model}}: the cloud shape and beta that fit a
#'     station's observations, and \code{\link{predict.quorvane_fit}}: the
#'     model of the fit on new rows.
#' }
#'
#' Every value is, bit for bit, the double the command \command{quorvane-series}
#' writes for the same row (and so what the programs compute); where the
#' series leaves a value empty the functions give \code{NA}.  The functions
#' are vectorised with R's recycling rule; the Python package \code{quorvane}
#' has the same functions with the same arguments.  \code{vignette("quorvane")}
#' walks through them.
#'
#' Errors are conditions of class \code{"quorvane_error"}
#' (\code{"quorvane_refusal"} for data the library refuses,
#' \code{"quorvane_argument_error"} for a wrong argument), warnings of class
#' \code{"quorvane_warning"} (\code{"quorvane_note"}), each with fields
#' naming what it is about.
#'
#' @seealso
#'   The commands' manual pages: \command{quorvane-series(1)},
#'   \command{quorvane-import(1)}, \command{quorvane-fit(1)}.
#' @keywords package
#' @useDynLib quorvane, .registration = TRUE
#' @importFrom Rcpp evalCpp
#' @importFrom stats coef predict
"_PACKAGE"
