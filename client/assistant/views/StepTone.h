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
    case StepTone::Dim:
        break;
    }
    return colors.textDim;
}

} // namespace brivane::client
