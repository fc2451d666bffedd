# bash completion for dov: the commands, each command's options, schedule
# files, and for --port the names `dov ports` prints. Plain bash (no helpers of
# the bash-completion package needed); that package loads it from
# ~/.local/share/bash-completion/completions/dov, or source it from ~/.bashrc.
# The options are those of dov's command table; a test keeps the two the same.

# How many operands come before the word being completed: the words after
# the command that are neither options nor the value of one.
_dov_operands() {
    local i count=0 word
    for ((i = 2; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --port | --station | --log | --wait | --silent-after | --reply | --link | --listen) ((i++)) ;;
            -*) ;;
            *) ((count++)) ;;
        esac
    done
    echo "$count"
}

_dov() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local commands="frames check show import diff ports send site simulate log help"
    COMPREPLY=()
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]} options=""
    case $command in
        frames) options="--station" ;;
        check | import | diff | ports | log) options="--json" ;;
        show) options="--json --csv" ;;
        send) options="--port --station --log --wait --json --events --quiet --unchecked" ;;
        site) options="--json --events --quiet --unchecked --wait" ;;
        simulate) options="--station --silent-after --reply --link --keep --listen" ;;
        help)
            [ "$COMP_CWORD" -eq 2 ] && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
            ;;
        *) return ;;
    esac
    case $prev in
        --port)
            # The names as listed (they hold blanks and parentheses: one a
            # line), or a device path as typed.
            local IFS=$'\n'
            compopt -o filenames 2>/dev/null
            if [[ $cur == /* ]]; then
                COMPREPLY=($(compgen -f -- "$cur"))
            else
                # "Not Comm" as in the window's list: the transfer without a port.
                COMPREPLY=($(compgen -W "Not Comm"$'\n'"$("${COMP_WORDS[0]}" ports 2>/dev/null)" -- "$cur"))
            fi
            return
            ;;
        --log | --link)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        --station | --silent-after | --reply | --wait | --listen) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help --version" -- "$cur"))
        return
    fi
    compopt -o filenames 2>/dev/null
    case $command in
        ports | simulate) ;;
        log) COMPREPLY=($(compgen -f -- "$cur")) ;;
        site) COMPREPLY=($(compgen -f -X '!*.[Jj][Ss][Oo][Nn]' -- "$cur") $(compgen -d -- "$cur")) ;;
        import)
            # The source (CSV or JSON) first, then the schedule file it makes.
            if [ "$(_dov_operands)" -eq 0 ]; then
                COMPREPLY=($(compgen -f -X '!*.[Cc][Ss][Vv]' -- "$cur") $(compgen -f -X '!*.[Jj][Ss][Oo][Nn]' -- "$cur")
                    $(compgen -d -- "$cur"))
            else
                COMPREPLY=($(compgen -f -X '!*.[Dd][Oo][Vv]' -- "$cur") $(compgen -d -- "$cur"))
            fi
            ;;
        *) COMPREPLY=($(compgen -f -X '!*.[Dd][Oo][Vv]' -- "$cur") $(compgen -d -- "$cur")) ;;
    esac
}
complete -F _dov dov
