# bash completion for ratiobooks-cli. The commands and their options are read from the program's
# own --help, so they are never out of step with it.
_ratiobooks_cli() {
    local cur prev command="" i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -*) ;;
        *) command=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            local commands
            commands=$("${COMP_WORDS[0]}" --help 2>/dev/null |
                sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p')
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi
    case $prev in
    --format)
        COMPREPLY=($(compgen -W "new old trusted" -- "$cur"))
        return ;;
    --into | --to)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        return ;;
    --sort)
        COMPREPLY=($(compgen -W "hash uploaded downloaded score lastseen sui tip verdict" -- "$cur"))
        return ;;
    --keep | --limit)
        return ;;
    esac
    if [[ $cur == -* ]]; then
        local options
        options=$("${COMP_WORDS[0]}" "$command" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*')
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _ratiobooks_cli ratiobooks-cli
