# bash completion for quorvex-batch                             -*- shell-script -*-
# The commands, their options and the values of the options that take one.

_quorvex_batch_options() {
  case $1 in
    fit) echo "--type --degree --format --json --columns --precise --no-intercept --refine
               --rank --intervals --sigma --absolute-sigma --model --start --fix --bounds
               --max-iterations -q --quiet -h --help -v --version" ;;
    plot) echo "-o --output --image --type --degree --columns --model --start --fix --bounds
                --max-iterations --sigma --absolute-sigma --band --mode --grid --no-grid
                --log-x --no-log-x
                --log-y --no-log-y --title --subtitle --x-title --y-title -q --quiet
                -h --help -v --version" ;;
    convert) echo "--image --data --columns -q --quiet -h --help -v --version" ;;
    help) echo "-h --help" ;;
    *) echo "-h --help -v --version" ;;
  esac
}

# The values of an option, "" for any text, "FILE" for a file name.
_quorvex_batch_values() {
  case $1 in
    --type) echo "linear exponential logarithmic power polynomial best none" ;;
    --degree) echo "0 1 2 3 4 5 6 7 8 9" ;;
    --mode) echo "17 15 6 8" ;;
    --format) echo "text json csv tsv" ;;
    --image) echo "png pcx" ;;
    --data) echo "vnt csv" ;;
    --rank) echo "r2 adjusted aicc" ;;
    --intervals | --band) echo "0.9 0.95 0.99" ;;
    -o | --output) echo FILE ;;
    --title | --subtitle | --x-title | --y-title | --columns | --sigma) echo "" ;;
    --model | --start | --fix | --bounds | --max-iterations) echo "" ;;
    *) return 1 ;;
  esac
}

_quorvex_batch() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local command="" i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      fit | plot | convert | help) command=${COMP_WORDS[i]}; break ;;
    esac
  done
  COMPREPLY=()
  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "-h --help -v --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "fit plot convert help" -- "$cur")
    fi
    return 0
  fi
  # help takes the name of a command.
  if [[ $command == help ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "-h --help" -- "$cur")
    elif ((COMP_CWORD == i + 1)); then
      mapfile -t COMPREPLY < <(compgen -W "fit plot convert help" -- "$cur")
    fi
    return 0
  fi
  local values
  if values=$(_quorvex_batch_values "$prev") && ((COMP_CWORD - 1 > i)); then
    if [[ $values == FILE ]]; then
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    elif [[ -n $values ]]; then
      mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    fi
    return 0
  fi
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_quorvex_batch_options "$command")" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
  return 0
}
complete -o filenames -F _quorvex_batch quorvex-batch
