#!/usr/bin/env bash
# The installed bash completions: each file of DIR, sourced in a fresh bash
# as bash-completion sources it, registers its command, and completes what
# the command takes at the cursor (a table of command lines and the words
# they must offer).
# With BIN, the folder of the installed commands, each command's options in
# its --help text are those its completion offers.
# usage: tools/completion_test.sh DIR (share/bash-completion/completions) [BIN]
set -euo pipefail
dir=$(cd "$1" && pwd) bin=${2-}
fail() { echo "completion_test: $*" >&2; exit 1; }
commands=(quorvane-csv quorvane-plot quorvane-batch quorvane-import quorvane-series quorvane-fit)
[ -e "$dir/quorvane-cube" ] && commands+=(quorvane-cube)
for command in "${commands[@]}"; do
  [ -f "$dir/$command" ] || fail "no completion file $dir/$command"
  registered=$(bash --norc -c "source '$dir/$command' && complete -p '$command'") ||
    fail "$dir/$command registers no completion for $command"
  [[ $registered == *" -F "*" $command" ]] || fail "$command: $registered"
done

# The options a --help text lists: the first words of its lines that start
# with two blanks and a dash ("  -o, --output OUT" gives -o and --output).
HelpOptions() {
  "$bin/$1" --help | grep -E '^  -' | sed -E 's/^  //' |
    grep -oE '^(-[a-zA-Z], )?--?[a-zA-Z][a-zA-Z-]*' | tr ',' '\n' | tr -d ' ' | grep -vx -e '' -e '--' |
    sort -u
}
if [ -n "$bin" ]; then
  for command in "${commands[@]}"; do
    offered=$(bash --norc -c 'source "$1"; _quorvane_options "$2"' _ "$dir/$command" "$command" |
      tr ' ' '\n' | grep -vx -e '' -e '--' | sort -u)
    listed=$(HelpOptions "$command")
    [ "$offered" = "$listed" ] || fail "$command: the completion offers $(echo $offered), --help lists $(echo $listed)"
  done
fi

# Completes(FILE, EXPECTED, WORD...): the words offered for the command
# line WORD... (the cursor on the last word) are EXPECTED.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/plots" && touch "$work/plots.csv"
Completes() {
  local file=$1 expected=$2
  shift 2
  local got
  got=$(cd "$work" && bash --norc -c 'source "$1"; shift; COMP_WORDS=("$@");
    COMP_CWORD=$(($# - 1)); "$(complete -p "$1" | sed "s/.* -F \([^ ]*\) .*/\1/")";
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$dir/$file" "$@")
  [ "${got% }" = "$expected" ] || fail "$* offers \"${got% }\", not \"$expected\""
}
Completes quorvane-fit "month season" quorvane-fit --by ""
Completes quorvane-fit "diurnal_shape" quorvane-fit --models d
Completes quorvane-fit "--rename --report" quorvane-fit --re
Completes quorvane-fit "plots" quorvane-fit --plot pl
Completes quorvane-fit "plots plots.csv" quorvane-fit pl
Completes quorvane-import "ecad" quorvane-import e
Completes quorvane-import "ACMC ACMH ACSC ACSH" quorvane-import ghcn --cloud ""
Completes quorvane-import "--keep-flagged --keep-suspect" quorvane-import ghcn --keep
Completes quorvane-series "--version" quorvane-series --vers
Completes quorvane-batch "both" quorvane-batch --programs b
Completes quorvane-plot "plots" quorvane-plot pl
# After "--" an option's name is a file's.
Completes quorvane-csv "" quorvane-csv -- --he
echo "completion_test: every command's completion is registered and completes"
