# Bash completion of editor-module-probe: options, hook orders and lists, check names, libraries.
#
# The options, the hook names and the check names come from the probe itself (--help,
# --list-checks), so that they never fall behind it.

_editor_module_probe() {
  local probe=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  # `--opt=value` arrives split at the equals sign: "--opt" "=" "value".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  COMPREPLY=()
  case $prev in
  --preload)
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    return
    ;;
  --hooks)
    # The hook names are the indented lines after "Hook orders" in --help.
    local hooks
    hooks=$("$probe" --help 2>/dev/null | sed -n '/^Hook orders/,/^$/s/^  //p')
    # A list of hook names separated by commas arrives as one word: complete its last item,
    # keeping the ones before. A named order stands alone, so only the first item may be one.
    if [[ $cur == *,* ]]; then
      mapfile -t COMPREPLY < <(compgen -P "${cur%,*}," -W "$hooks" -- "${cur##*,}")
    else
      mapfile -t COMPREPLY < <(compgen -W "lifecycle slots reverse none $hooks" -- "$cur")
    fi
    return
    ;;
  --check)
    mapfile -t COMPREPLY < <(compgen -W "$("$probe" --list-checks 2>/dev/null |
      cut -d' ' -f1)" -- "$cur")
    return
    ;;
  --key | --timeout | --linger)
    return
    ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$("$probe" --help 2>/dev/null |
      grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u)" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}

complete -o filenames -F _editor_module_probe editor-module-probe
