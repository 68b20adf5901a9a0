// The colours of every window and drawn control, one name for each distinct
// colour, in the blue-green-red values the controls take (Units::Rgb). Where
// two windows draw the same part in different colours, the name says whose
// colour it is.
#pragma once
#include "controls/Units.h"

namespace Palette {
constexpr quint32 Black = Units::Rgb(0, 0, 0);
constexpr quint32 White = Units::Rgb(255, 255, 255);
constexpr quint32 LightGrey = Units::Rgb(239, 239, 239);
constexpr quint32 Silver = Units::Rgb(192, 192, 192);

// The main window's orange face, its lighter hover and frame, and the amber
// of a hovered bottom button.
constexpr quint32 Orange = Units::Rgb(250, 146, 5);
constexpr quint32 LightOrange = Units::Rgb(253, 214, 155);
constexpr quint32 Amber = Units::Rgb(252, 183, 80);
constexpr quint32 WizardOrange = Units::Rgb(255, 128, 0);
constexpr quint32 Yellow = Units::Rgb(255, 255, 0);

constexpr quint32 Red = Units::Rgb(255, 0, 0);
constexpr quint32 MediumRed = Units::Rgb(192, 0, 0);
constexpr quint32 DarkRed = Units::Rgb(128, 0, 0);

constexpr quint32 BrightGreen = Units::Rgb(0, 255, 0);
constexpr quint32 LightGreen = Units::Rgb(0, 192, 0);
constexpr quint32 Green = Units::Rgb(0, 128, 0);
constexpr quint32 DarkGreen = Units::Rgb(0, 64, 0);

constexpr quint32 Cyan = Units::Rgb(0, 255, 255);
constexpr quint32 LightSkyBlue = Units::Rgb(86, 208, 254);
constexpr quint32 SkyBlue = Units::Rgb(1, 141, 194);
constexpr quint32 PopupTitleBlue = Units::Rgb(142, 149, 234);
constexpr quint32 Slate = Units::Rgb(78, 88, 163);
constexpr quint32 DarkBlue = Units::Rgb(18, 12, 122);
// Pure blue: the links of the main window and the pop-up, the wizard's buttons.
constexpr quint32 Blue = Units::Rgb(0, 0, 255);
constexpr quint32 ReleaseNotesLinkBlue = Units::Rgb(0, 0, 250);
constexpr quint32 ReconnectBlue = Units::Rgb(0, 0, 225);
constexpr quint32 MessageTitleBlue = Units::Rgb(0, 0, 215);
constexpr quint32 Navy = Units::Rgb(0, 0, 128);
constexpr quint32 DeepNavy = Units::Rgb(0, 0, 64);
}  // namespace Palette
