# bash completion for quorvex                                   -*- shell-script -*-
_quorvex() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $prev == --pictures ]]; then
    mapfile -t COMPREPLY < <(compgen -W "kitty sixel text" -- "$cur")
  elif [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "--terminal --window --pictures -h --help --version" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
  return 0
}
complete -o filenames -F _quorvex quorvex
