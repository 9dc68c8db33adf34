# bash completion for pcl2txt: its options, the encoding names, folders
# after -d, and files everywhere else.
_pcl2txt() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -e | --encoding)
            COMPREPLY=($(compgen -W 'cp437 ibm437 437 cp850 ibm850 850 cp852 ibm852 852 cp865 ibm865 865 cp866 ibm866 866 cp1252 windows-1252 1252 latin1 iso-8859-1 l1 raw' -- "$cur"))
            return
            ;;
        -d | --directory)
            _filedir -d
            return
            ;;
        --module)
            _filedir so
            return
            ;;
        -o | --output | --manifest)
            _filedir
            return
            ;;
        -j | --jobs | --buffer-kib | --archive-limit | -h | --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--detect --trace --info -e --encoding -o --output
            -d --directory -r --recursive --skip-existing --manifest --no-archives -q --quiet -v --verbose -j --jobs --buffer-kib --archive-limit --module --loose -h --help
            --version' -- "$cur"))
        return
    fi
    _filedir
} &&
    complete -F _pcl2txt pcl2txt
