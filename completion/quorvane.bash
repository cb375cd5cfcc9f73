# Bash completion for the quorvane-* commands: their options, the values of
# the options that take a fixed set (--by, --models, --programs, --shape, --cloud,
# FORMAT), and file or folder names where a command expects one.  Installed
# once per command as share/bash-completion/completions/NAME, so that
# bash-completion loads it when NAME is first completed.

# _quorvane_options NAME: the options of the command NAME, one word each.
_quorvane_options() {
  local common="-h --help --version"
  case $1 in
    quorvane-csv) echo "$common --" ;;
    quorvane-plot) echo "$common --svg --" ;;
    quorvane-batch) echo "$common --days --dates --programs -j -S --" ;;
    quorvane-cube) echo "$common --days --dates --programs --diurnal -j -q --quiet --" ;;
    quorvane-import)
      echo "$common -o --output --stations-out --site --stations --ecad-stations" \
        "--ghcn-stations --dwd-stations --keep-suspect --keep-flagged --cloud -q --quiet --" ;;
    quorvane-series)
      echo "$common --site --stations --beta --shape --diurnal --fits --missing --rename -o" \
        "--output -q --quiet --" ;;
    quorvane-fit)
      echo "$common --models --site --stations --shape --beta-range --by --plot --report" \
        "--missing --rename -o --output -q --quiet --" ;;
  esac
}

_quorvane() {
  local command=${COMP_WORDS[0]##*/} cur=${COMP_WORDS[COMP_CWORD]} prev=
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  # The value of the option before the cursor.
  case $prev in
    --by) COMPREPLY=($(compgen -W "month season" -- "$cur")); return ;;
    --models)
      COMPREPLY=($(compgen -W "cloud_shape diurnal_shape cloud_shape,diurnal_shape" -- "$cur"))
      return ;;
    --programs) COMPREPLY=($(compgen -W "cover2sd sd2cover both" -- "$cur")); return ;;
    --shape) COMPREPLY=($(compgen -W "1 2 3" -- "$cur")); return ;;
    --cloud) COMPREPLY=($(compgen -W "ACSH ACSC ACMH ACMC" -- "$cur")); return ;;
    --plot | --report) COMPREPLY=($(compgen -d -- "$cur")); return ;;
    -o | --output | --stations-out | --stations | --fits | --ecad-stations | --ghcn-stations | \
      --dwd-stations)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --site | --beta | --beta-range | --missing | --rename | --days | --dates | -j | -S)
      return ;;  # a value of the user's own
  esac
  # quorvane-import's first word is the format.
  if [ "$command" = quorvane-import ] && [ "$COMP_CWORD" = 1 ] && [[ $cur != -* ]]; then
    COMPREPLY=($(compgen -W "ecad ghcn dwd knmi" -- "$cur"))
    return
  fi
  local word ended=
  for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do [ "$word" = -- ] && ended=1; done
  if [[ $cur == -* && -z $ended ]]; then
    COMPREPLY=($(compgen -W "$(_quorvane_options "$command")" -- "$cur"))
    return
  fi
  if [ "$command" = quorvane-plot ]; then
    COMPREPLY=($(compgen -d -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -o filenames -F _quorvane quorvane-csv quorvane-plot quorvane-batch quorvane-cube \
  quorvane-import quorvane-series quorvane-fit
