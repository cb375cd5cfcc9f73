#!/usr/bin/env bash
# The R package's help pages (r/man/*.Rd) as one HTML fragment for the
# guide: each page's body as R's Rdconv makes it, without its head (no
# script, no style sheet from the network) and its "R Documentation" line.
# Without R, a fragment that says where the pages are.
# Usage: r_fragments.sh RD_DIR OUT_FILE
set -euo pipefail
rd_dir=$1 out=$2
mkdir -p "$(dirname "$out")"
if ! command -v R >/dev/null 2>&1; then
  echo '<p>R was not installed where this guide was built: the same pages are in R itself' \
    '(<code>?sunshine_percent</code>, <code>help(package = "quorvane")</code>).</p>' >"$out"
  exit 0
fi
: >"$out"
for page in "$rd_dir"/*.Rd; do
  [ "$(basename "$page")" = quorvane-package.Rd ] && continue
  R CMD Rdconv -t html "$page" |
    sed -n '/<body>/,/<\/body>/p' |
    sed -e 's/^.*<body><div class="container">//' -e '/^<\/div>$/d' -e '/<\/body>/d' \
        -e '/R Documentation<\/td>/d' -e 's/<h2>/<h2 class="r-title">/' >>"$out"
done
