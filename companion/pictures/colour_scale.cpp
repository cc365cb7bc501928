#include "companion/pictures/colour_scale.h"

#include <cmath>

namespace diskmap::companion {

Rgb scaleColour(double t) {
    // Nine samples of the viridis scale, linearly interpolated.
    static const Rgb samples[] = {
        {0.267, 0.005, 0.329}, {0.283, 0.141, 0.458}, {0.254, 0.265, 0.530},
        {0.207, 0.372, 0.553}, {0.164, 0.471, 0.558}, {0.128, 0.567, 0.551},
        {0.135, 0.659, 0.518}, {0.478, 0.821, 0.318}, {0.993, 0.906, 0.144}};
    constexpr int last = sizeof samples / sizeof samples[0] - 1;
    if (std::isnan(t)) return {0.6, 0.6, 0.6};
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double x = t * last;
    const int i = x >= last ? last - 1 : static_cast<int>(x);
    const double w = x - i;
    const Rgb& a = samples[i];
    const Rgb& b = samples[i + 1];
    return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
}

}  // namespace diskmap::companion
