// A perceptually uniform colour scale (dark blue through green to yellow).
#pragma once

namespace diskmap::companion {

struct Rgb {
    double r, g, b;  // in [0, 1]
};

// Colour at t in [0, 1]; t outside is clamped, NaN gives grey.
Rgb scaleColour(double t);

// A diverging scale for signed values: purple at -1 through white at 0 to
// orange-brown at 1 (no red, which marks flipped faces); t outside is
// clamped, NaN gives grey.
Rgb divergingColour(double t);

}  // namespace diskmap::companion
