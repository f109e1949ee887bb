# fish completion for skewgen: the option names, with one dash or two, and their
# help texts. Values are integers, so nothing is offered for them.

# True while the program would still read options at the cursor: they end at a
# lone "-", at "--" and at the first word without a dash, and a word that follows
# an option written without "=" is that option's value.
function __skewgen_reading_options
    set -l names skewseed outputlinecount randomhighint valueperline digitcountskew
    set -l words (commandline -opc)
    set -l value_next 0
    for word in $words[2..-1]
        if test $value_next = 1
            set value_next 0
            continue
        end
        if contains -- $word - --; or not string match -q -- '-*' $word
            return 1
        end
        string match -q -- '*=*' $word; and continue
        if contains -- (string replace -r -- '^--?' '' $word) $names
            set value_next 1
        end
    end
    test $value_next = 0
end

complete -c skewgen -f
complete -c skewgen -n __skewgen_reading_options -o digitcountskew -l digitcountskew -x -d 'The precision of the skew is determined by the number of digits (>10 and <300). (default 20)'
complete -c skewgen -n __skewgen_reading_options -o outputlinecount -l outputlinecount -x -d 'Number of lines in the output data set (default 100)'
complete -c skewgen -n __skewgen_reading_options -o randomhighint -l randomhighint -x -d 'Highest integer value for random data set. (default 20)'
complete -c skewgen -n __skewgen_reading_options -o skewseed -l skewseed -x -d 'An 8-digit number seed to skew the distribution of integer values. (default 22111100)'
complete -c skewgen -n __skewgen_reading_options -o valueperline -l valueperline -x -d 'Number of values per line. (default 10)'
complete -c skewgen -n __skewgen_reading_options -o h -o help -l h -l help -d 'Write the usage listing and exit'
