# fish completion for skewgen-keys: the option names with their help texts, the
# names that --distribution and --format take, and file names for --map, --truth
# and --output. Other values are numbers, so nothing is offered for them.

# True while the program would still read options at the cursor: not after "--".
function __skewgen_keys_reading_options
    not contains -- -- (commandline -opc)[2..-1]
end

set -l reading __skewgen_keys_reading_options
complete -c skewgen-keys -f
complete -c skewgen-keys -n $reading -s h -l help -d 'Print this help message and exit'
complete -c skewgen-keys -n $reading -l distribution -x -a 'zipf hotspot uniform skew map' -d 'The distribution the keys are drawn from'
complete -c skewgen-keys -n $reading -l keys -x -d 'Number of keys (zipf, hotspot, uniform)'
complete -c skewgen-keys -n $reading -l exponent -x -d 'Zipf\'s exponent, above 0'
complete -c skewgen-keys -n $reading -l scramble -x -d 'Scramble the keys with this seed (zipf, hotspot)'
complete -c skewgen-keys -n $reading -l hot-keys -x -d 'Number of hot keys (hotspot)'
complete -c skewgen-keys -n $reading -l hot-share -x -d 'Share of the draws the hot keys take (hotspot)'
complete -c skewgen-keys -n $reading -l skew-seed -x -d 'The seed of the skew (skew)'
complete -c skewgen-keys -n $reading -l bound -x -d 'Keys below this bound (skew, map)'
complete -c skewgen-keys -n $reading -l precision -x -d 'Precision of the shares, 10 to 299 (skew, map)'
complete -c skewgen-keys -n $reading -l map -r -F -d 'File of key,share lines, or - for standard input (map)'
complete -c skewgen-keys -n $reading -l seed -x -d 'The seed of the draws'
complete -c skewgen-keys -n $reading -l count -x -d 'Number of rows'
complete -c skewgen-keys -n $reading -l columns -x -d 'Keys in each row'
complete -c skewgen-keys -n $reading -l format -x -a 'csv tsv raw npy' -d 'How the keys are written'
complete -c skewgen-keys -n $reading -l header -d 'A first line of column names (csv, tsv)'
complete -c skewgen-keys -n $reading -l threads -x -d 'Threads that draw; the bytes do not depend on it'
complete -c skewgen-keys -n $reading -l shard -x -d 'Write only slice I of K (I/K, I from 0)'
complete -c skewgen-keys -n $reading -l truth -r -F -d 'Write the likeliest keys\' exact probabilities to this file'
complete -c skewgen-keys -n $reading -l truth-keys -x -d 'Number of keys in the ground truth'
complete -c skewgen-keys -n $reading -l progress -d 'Show a progress line on standard error'
complete -c skewgen-keys -n $reading -l no-progress -d 'Show no progress line'
complete -c skewgen-keys -n $reading -l output -r -F -d 'Write to this file, not standard output'
complete -c skewgen-keys -n $reading -l version -d 'Display program version information and exit'
