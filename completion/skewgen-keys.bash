# bash completion for skewgen-keys: completes the option names, the names that
# --distribution and --format take, and file names for --map, --truth and --output.
# Other values are numbers, so nothing is offered for them.

_skewgen_keys() {
  local valued="--distribution --keys --exponent --scramble --hot-keys --hot-share
                --skew-seed --bound --precision --map --rest --seed --count --columns --format
                --threads --shard --truth --truth-keys --output"
  local flags="--header --progress --no-progress --help --version"
  COMPREPLY=()

  # bash splits "--name=value" into "--name", "=" and "value"; join them again so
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

  # Walk the arguments before the cursor the way the program reads them: an option
  # written without "=" takes the next argument as its value, and nothing is read as
  # an option after "--".
  local option=""
  for ((i = 0; i < current; i++)); do
    case ${args[i]} in
      --) return 0 ;;
      --*=*) ;;
      --*)
        if [[ " ${valued//$'\n'/ } " == *" ${args[i]} "* ]]; then
          ((i + 1 == current)) && option=${args[i]}
          ((i++))
        fi
        ;;
    esac
  done
  if [[ -z $option && $cur == --*=* ]]; then
    option=${cur%%=*}
    cur=${cur#*=}
  fi

  case $option in
    "") ;;
    --distribution)
      mapfile -t COMPREPLY < <(compgen -W "zipf hotspot uniform latest skew map histogram" -- "$cur")
      return 0
      ;;
    --format)
      mapfile -t COMPREPLY < <(compgen -W "csv tsv raw npy" -- "$cur")
      return 0
      ;;
    --map | --truth | --output)
      # One file a line, so that a name with spaces stays one word.
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
    *) return 0 ;;
  esac

  case $cur in
    -* | '') mapfile -t COMPREPLY < <(compgen -W "$valued $flags -h" -- "$cur") ;;
  esac
  return 0
}

complete -F _skewgen_keys skewgen-keys
