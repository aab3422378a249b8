#!/usr/bin/env bash
# Checks the include direction of the lower layers: core/, library/ and the sequencer core
# (sequencer/ without its bridge/) include no JUCE and nothing from a higher layer.
#   core/       may include core/
#   library/    may include core/ and library/
#   sequencer/  may include sequencer/ (not sequencer/bridge/)
# Standard, system and other third-party headers (<...> without a layer folder) are allowed.
set -euo pipefail
cd "$(dirname "$0")/.."

layers="core|library|sequencer|host|app|ui|studio|tools|bench|tests"
failed=0

# check <folder> <allowed-include-prefix regex> [excluded path regex]
check() {
    local folder=$1 allowed=$2 excluded=${3:-}
    local file line target
    while IFS= read -r file; do
        if [ -n "$excluded" ] && [[ $file =~ $excluded ]]; then
            continue
        fi
        while IFS= read -r line; do
            target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"${line#*:}")
            if [[ $target =~ ^(juce_|JuceHeader|juce/) ]] ||
                { [[ $target =~ ^($layers)/ ]] && ! [[ $target =~ $allowed ]]; }; then
                echo "$file:${line%%:*}: includes \"$target\"" >&2
                failed=1
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    done < <(git ls-files "$folder/*.cpp" "$folder/*.cc" "$folder/*.h" "$folder/*.hpp")
}

check core '^core/'
check library '^(core|library)/'
check sequencer '^sequencer/' '^sequencer/bridge/'
# The sequencer core also keeps out of its own bridge, which needs JUCE and the host.
while IFS= read -r hit; do
    echo "$hit: the sequencer core includes its bridge" >&2
    failed=1
done < <(git ls-files 'sequencer/*' | grep -v '^sequencer/bridge/' |
    xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"sequencer/bridge/' || true)

if [ $failed -ne 0 ]; then
    echo "check-includes: a lower layer includes JUCE or a higher layer" >&2
    exit 1
fi
echo "check-includes: core, library and the sequencer core include no JUCE and no higher layer"
