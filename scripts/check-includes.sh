#!/usr/bin/env bash
# Checks the include direction of the layers. The map of the layers, lowest first; a folder may
# include itself and what its line names, and nothing above it:
#
#   core/               core/                                   (no JUCE)
#   library/            core/ library/                          (no JUCE)
#   sequencer/          sequencer/ (not its bridge)             (no JUCE)
#   host/               core/ library/ host/
#   sequencer/bridge/   sequencer/ host/
#   ui/                 core/ library/ host/ ui/
#   studio/             core/ library/ sequencer/ host/ ui/ studio/
#   app/                core/ library/ sequencer/ host/ ui/ studio/ app/
#   tools/              core/ library/ host/ tools/
#   bench/, tests/      any layer (they sit on top of what they measure and test)
#
# Standard, system and other third-party headers (<...> without a layer folder) are allowed.
set -euo pipefail
cd "$(dirname "$0")/.."

layers="core|library|sequencer|host|app|ui|studio|tools|bench|tests"
failed=0

# check <folder> <allowed-include-prefix regex> <juce allowed: yes|no> [excluded path regex]
check() {
    local folder=$1 allowed=$2 juce=$3 excluded=${4:-}
    local file line target
    while IFS= read -r file; do
        if [ -n "$excluded" ] && [[ $file =~ $excluded ]]; then
            continue
        fi
        while IFS= read -r line; do
            target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"${line#*:}")
            if { [ "$juce" = no ] && [[ $target =~ ^(juce_|JuceHeader|juce/) ]]; } ||
                { [[ $target =~ ^($layers)/ ]] && ! [[ $target =~ $allowed ]]; }; then
                echo "$file:${line%%:*}: includes \"$target\"" >&2
                failed=1
            fi
        done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    done < <(git ls-files "$folder/*.cpp" "$folder/*.cc" "$folder/*.h" "$folder/*.hpp")
}

check core '^core/' no
check library '^(core|library)/' no
check sequencer '^sequencer/' no '^sequencer/bridge/'
check host '^(core|library|host)/' yes
check sequencer/bridge '^(sequencer|host)/' yes
check ui '^(core|library|host|ui)/' yes
check studio '^(core|library|sequencer|host|ui|studio)/' yes
check app '^(core|library|sequencer|host|ui|studio|app)/' yes
check tools '^(core|library|host|tools)/' yes

# The sequencer core also keeps out of its own bridge, which needs JUCE and the host.
while IFS= read -r hit; do
    echo "$hit: the sequencer core includes its bridge" >&2
    failed=1
done < <(git ls-files 'sequencer/*' | grep -v '^sequencer/bridge/' |
    xargs grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"sequencer/bridge/' || true)

if [ $failed -ne 0 ]; then
    echo "check-includes: a layer includes JUCE where it must not, or a layer above it" >&2
    exit 1
fi
echo "check-includes: every layer includes only itself and the layers below it"
