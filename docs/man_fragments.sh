#!/usr/bin/env bash
# Every man page of MAN_DIR as an HTML fragment for the guide's command
# pages: mandoc's HTML without its head and foot lines, its section headings
# one level down (the guide's page has the title).
# Usage: man_fragments.sh MANDOC MAN_DIR OUT_DIR
set -euo pipefail
mandoc=$1 man_dir=$2 out=$3
mkdir -p "$out"
for page in "$man_dir"/*.1; do
  name=$(basename "$page" .1)
  "$mandoc" -Thtml -Ofragment -W error,stop "$page" |
    sed -e '/<table class="head">/,/<\/table>/d' -e '/<table class="foot">/,/<\/table>/d' \
        -e 's/<h1 /<h2 /g; s/<\/h1>/<\/h2>/g; s/<h2 class="Ss"/<h3 class="Ss"/g' >"$out/$name.html"
done
