# bash completion for skewgen: completes the option names, with one dash or two.
# Values are integers, so nothing is offered for them.

_skewgen() {
  local names="skewseed outputlinecount randomhighint valueperline digitcountskew"
  COMPREPLY=()

  # bash splits "-name=value" into "-name", "=" and "value"; join them again so
  # the words are the arguments the program will read.
  local -a args=()
  local i=1 current=0
  while ((i <= COMP_CWORD)); do
    local word=${COMP_WORDS[i]}
    if [[ $word == = && ${#args[@]} -gt 0 ]]; then
      args[-1]+="="
      if ((i < COMP_CWORD)); then
        ((i++))
        args[-1]+=${COMP_WORDS[i]}
      fi
    else
      args+=("$word")
    fi
    ((i == COMP_CWORD)) && current=$((${#args[@]} - 1))
    ((i++))
  done
  local cur=${args[current]}

  # Walk the arguments before the cursor the way the program reads them. Options
  # end at a lone "-", at "--" and at the first word without a dash; an option
  # written without "=" takes the next argument as its value.
  local name
  for ((i = 0; i < current; i++)); do
    case ${args[i]} in
      - | -- | [!-]* | '') return 0 ;;
      *=*) continue ;;
    esac
    name=${args[i]#-}
    name=${name#-}
    if [[ " $names " == *" $name "* ]]; then
      ((i + 1 == current)) && return 0  # the cursor is on this option's value
      ((i++))
    fi
  done

  local dashes
  case $cur in
    *=*) return 0 ;;
    --*) dashes=-- ;;
    -* | '') dashes=- ;;
    *) return 0 ;;
  esac
  local options=""
  for name in $names; do options+=" $dashes$name"; done
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
  return 0
}

complete -F _skewgen skewgen
