#!/usr/bin/env bash
# Checks that every colour of the views comes from the look's palette (AppPalette in
# ui/AppLookAndFeel.h): no file under ui/, studio/ or app/ other than the look's own writes a
# colour. A colour written anywhere else drifts from the palette sooner or later.
#
# What counts as a written colour:
#   - an 8-digit hex number (0xAARRGGBB): in these folders that shape is a colour and nothing
#     else (other hex numbers, such as MIDI status bytes, are shorter; a hash constant is
#     written in decimal);
#   - a hex number handed to a Colour;
#   - a named colour of the framework (juce::Colours::white, Colours::transparentBlack ...);
#   - a colour made from components (Colour::fromRGB, fromRGBA, fromHSV, fromHSL, fromFloatRGBA,
#     fromString, greyLevel), or a Colour constructed with a number among its arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

look='^ui/AppLookAndFeel\.(h|cpp)$'
patterns=(
    '(^|[^0-9A-Za-z_])0[xX][0-9a-fA-F]{8}([uUlL]*)([^0-9A-Za-z_]|$)'
    'Colour[[:space:]]*\([[:space:]]*0[xX]'
    '(^|[^0-9A-Za-z_])Colours[[:space:]]*::'
    'Colour[[:space:]]*::[[:space:]]*(fromRGB|fromRGBA|fromHSV|fromHSL|fromFloatRGBA|fromString|greyLevel)'
    'Colour[[:space:]]*\(([^()]*,)?[[:space:]]*[0-9]+(\.[0-9]*)?[fF]?[[:space:]]*[,)]'
)

args=()
for pattern in "${patterns[@]}"; do
    args+=(-e "$pattern")
done

failed=0
while IFS= read -r file; do
    [[ $file =~ $look ]] && continue
    [ -f "$file" ] || continue
    while IFS= read -r hit; do
        echo "$file:$hit" >&2
        failed=1
    done < <(grep -nE "${args[@]}" "$file" || true)
done < <(git ls-files --cached --others --exclude-standard -- \
    'ui/*.cpp' 'ui/*.h' 'studio/*.cpp' 'studio/*.h' 'app/*.cpp' 'app/*.h' | sort -u)

if [ $failed -ne 0 ]; then
    echo "check-colours: a colour is written outside the look; name it in AppPalette (ui/AppLookAndFeel.h)" >&2
    exit 1
fi
echo "check-colours: every colour in ui/, studio/ and app/ comes from the palette"
