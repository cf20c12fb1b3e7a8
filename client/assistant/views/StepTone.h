/*
 * Maps a step's tone to the theme colour that paints it and to the name the style sheet matches
 * on. Both switches list the same cases, so a tone's colour and its name stay paired.
 */
#pragma once

#include "theme/ThemePalettes.h"
#include "views/StepText.h"

namespace brivane::client {

inline const ThemeColor &toneColor(const ThemeColors &colors, StepTone tone)
{
    switch (tone) {
    case StepTone::Red:
        return colors.red;
    case StepTone::Accent:
        return colors.accent;
    case StepTone::Yellow:
        return colors.yellow;
    case StepTone::Green:
        return colors.green;
    // Dim breaks out of the switch, so it shares the fallback with any value that is not listed,
    // and comes out as textDim.
    case StepTone::Dim:
        break;
    }
    return colors.textDim;
}

// The tone's name for the style sheet's "tone" property.
inline QString toneName(StepTone tone)
{
    switch (tone) {
    case StepTone::Red:
        return QStringLiteral("red");
    case StepTone::Accent:
        return QStringLiteral("accent");
    case StepTone::Yellow:
        return QStringLiteral("yellow");
    case StepTone::Green:
        return QStringLiteral("green");
    case StepTone::Dim:
        break;
    }
    return QStringLiteral("dim");
}

} // namespace brivane::client
