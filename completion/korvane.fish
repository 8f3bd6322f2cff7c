# fish completion for korvane.
#
# Installed as .../fish/vendor_completions.d/korvane.fish, where fish loads it on demand.
# Offers what the bash completion offers: every option, the fixed values of an option (after
# "=" or as the next word, which the program takes as the value) and, for masks, the names of
# the files in the PATH directories (and in the current directory once -c is on the line).
# Every option is old-style (-sb, not -s -b): the program never combines short options.

# Names of the files (not directories) the search would look at, each once.
function __korvane_file_names
    set -l prefix (commandline -ct)
    # A mask or a name with a directory part matches nothing.
    string match -q -r '[][*?/\\\\]' -- $prefix; and return
    set -l dirs (string split -- : "$PATH")
    if contains -- -c (commandline -opc); or contains -- --current-dir (commandline -opc); or contains -- /c (commandline -opc)
        set dirs . $dirs
    end
    set -l seen
    for dir in $dirs
        for f in $dir/$prefix*
            set -l name (string replace -r '.*/' '' -- $f)
            test -d $f; and continue
            contains -- $name $seen; and continue
            set -a seen $name
            echo $name
        end
    end
end

# "/opt=value": the program reads "/" as "-", which fish's own option parsing does not know.
function __korvane_slash_values
    set -l token (commandline -ct)
    string match -q -r '^/[^=]+=' -- $token; or return
    set -l opt (string replace -r '=.*' '' -- $token)
    set -l values
    switch $opt
        case /of
            set values s l f simple long full
        case /sb
            set values name size dw da none
        case /sd
            set values a d ascending descending
        case /cs /err /husc /hs /hl
            set values 1 0
        case /lm
            set values n none
    end
    for v in $values
        echo $opt=$v
    end
end

complete -c korvane -f
complete -c korvane -a '(__korvane_file_names)'
complete -c korvane -a '(__korvane_slash_values)'

complete -c korvane -o c -l current-dir -d 'Also search the current directory'
complete -c korvane -o ld -l list-dirs -d 'List the PATH directories and exit'
complete -c korvane -o cs -l case-sensitive -x -a '1 0' -d 'Case sensitivity'
complete -c korvane -o lm -l limit -x -a 'n none' -d 'File count limit: n, X, fX or lX'
complete -c korvane -o n -l numbers -d 'Display file numbers'
complete -c korvane -o s -l size-bytes -d 'Display the size in bytes'
complete -c korvane -o S -l size -d 'Display the size in human-readable form'
complete -c korvane -o dw -l date-write -d 'Display the last write time'
complete -c korvane -o da -l date-access -d 'Display the last access time'
complete -c korvane -o u -l summary -d 'Show a summary'
complete -c korvane -o of -l out-format -x -a 's l f simple long full' -d 'Output format'
complete -c korvane -o l -l long -d 'Long format'
complete -c korvane -o sl -l list-separator -x -d 'Text after every column but the name'
complete -c korvane -o sdt -l dt-separator -x -d 'Text between date and time'
complete -c korvane -o err -l show-errors -x -a '1 0' -d 'Display the error report'
complete -c korvane -o sb -l sort-by -x -a 'name size dw da none' -d 'Sort by column'
complete -c korvane -o sd -l sort-direction -x -a 'a d ascending descending' -d 'Sorting order'
complete -c korvane -o hus -l highlight-str -x -d 'Highlight a string'
complete -c korvane -o hus2 -l highlight-str2 -x -d 'Highlight a second string'
complete -c korvane -o husc -l highlight-str-cs -x -a '1 0' -d 'Letter case matters when highlighting'
complete -c korvane -o hn -l highlight-none -d 'No file colouring'
complete -c korvane -o hs -l highlight-sh -x -a '1 0' -d 'Colour shell scripts'
complete -c korvane -o hl -l highlight-so -x -a '1 0' -d 'Colour shared libraries'
complete -c korvane -l crc -d 'CRC32 of each file'
complete -c korvane -l md5 -d 'MD5 of each file'
complete -c korvane -l sha1 -d 'SHA-1 of each file'
complete -c korvane -l sha2 -d 'SHA-256 of each file'
complete -c korvane -o h -l help -d 'Show the help'
complete -c korvane -o '?' -d 'Show the help'
complete -c korvane -o V -l version -d 'Show name and version'
complete -c korvane -o vs -l version-short -d 'Show only the version number'
