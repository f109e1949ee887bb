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
complete -c skewgen-keys -n $reading -l version -d 'Display program version information and exit'
complete -c skewgen-keys -n $reading -l distribution -x -a 'zipf hotspot uniform latest skew map histogram' -d 'zipf, hotspot, uniform, latest, skew, map or histogram (required)'
complete -c skewgen-keys -n $reading -l keys -x -d 'zipf, hotspot, uniform, latest: draw the keys 0 .. N-1; histogram: its keys'
complete -c skewgen-keys -n $reading -l exponent -x -d 'zipf, latest: the exponent, above 0'
complete -c skewgen-keys -n $reading -l hot-keys -x -d 'hotspot: the number of hot keys, 1 .. N'
complete -c skewgen-keys -n $reading -l hot-share -x -d 'hotspot: the share of the draws they take, 0 .. 1'
complete -c skewgen-keys -n $reading -l scramble -x -d 'zipf, hotspot: keys scrambled by a bijection of SEED'
complete -c skewgen-keys -n $reading -l skew-seed -x -d 'skew: the skew\'s seed, as skewgen\'s -skewseed'
complete -c skewgen-keys -n $reading -l bound -x -d 'skew, map: the base values 0 .. N-1 (default 20)'
complete -c skewgen-keys -n $reading -l precision -x -d 'skew, map: their repetitions, 10 .. 299 (default 20)'
complete -c skewgen-keys -n $reading -l map -r -F -d 'map: lines key,share, histogram: lines key,weight, from FILE (- standard input)'
complete -c skewgen-keys -n $reading -l rest -x -d 'histogram: the share of the draws that the keys 0 .. N-1 it does not list take (default 0)'
complete -c skewgen-keys -n $reading -l seed -x -d 'the seed of the draws (default 1)'
complete -c skewgen-keys -n $reading -l count -x -d 'the number of rows (default 1000000)'
complete -c skewgen-keys -n $reading -l columns -x -d 'keys a row (default 1)'
complete -c skewgen-keys -n $reading -l format -x -a 'csv tsv raw npy' -d 'csv, tsv, raw (little-endian int64), npy (default csv)'
complete -c skewgen-keys -n $reading -l header -d 'a first line of column names (csv, tsv)'
complete -c skewgen-keys -n $reading -l threads -x -d 'threads that draw (default: every core)'
complete -c skewgen-keys -n $reading -l shard -x -d 'write slice I of K consecutive ones, 0 <= I < K'
complete -c skewgen-keys -n $reading -l truth -r -F -d 'write the likeliest keys, their probabilities and expected counts in the data set to FILE, as CSV'
complete -c skewgen-keys -n $reading -l truth-keys -x -d 'how many keys --truth lists (default 10)'
complete -c skewgen-keys -n $reading -l progress -d 'show the progress line where standard error is not a terminal too'
complete -c skewgen-keys -n $reading -l no-progress -d 'never show the progress line'
complete -c skewgen-keys -n $reading -l output -r -F -d 'write to FILE (default: standard output)'
