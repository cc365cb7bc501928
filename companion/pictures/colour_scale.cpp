#include "companion/pictures/colour_scale.h"

#include <cmath>

namespace diskmap::companion {

namespace {

// The colour at t in [0, 1] between evenly spaced samples, linearly
// interpolated; NaN gives grey.
template <int N>
Rgb interpolate(const Rgb (&samples)[N], double t) {
    constexpr int last = N - 1;
    if (std::isnan(t)) return {0.6, 0.6, 0.6};
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double x = t * last;
    const int i = x >= last ? last - 1 : static_cast<int>(x);
    const double w = x - i;
    const Rgb& a = samples[i];
    const Rgb& b = samples[i + 1];
    return {a.r + (b.r - a.r) * w, a.g + (b.g - a.g) * w, a.b + (b.b - a.b) * w};
}

}  // namespace

Rgb scaleColour(double t) {
    // Nine samples of the viridis scale.
    static const Rgb samples[] = {{0.267, 0.005, 0.329}, {0.283, 0.141, 0.458}, {0.254, 0.265, 0.530},
                                  {0.207, 0.372, 0.553}, {0.164, 0.471, 0.558}, {0.128, 0.567, 0.551},
                                  {0.135, 0.659, 0.518}, {0.478, 0.821, 0.318}, {0.993, 0.906, 0.144}};
    return interpolate(samples, t);
}

Rgb divergingColour(double t) {
    // Seven samples of a purple-white-orange scale.
    static const Rgb samples[] = {{0.329, 0.153, 0.533}, {0.502, 0.451, 0.675}, {0.757, 0.737, 0.863},
                                  {0.969, 0.969, 0.969}, {0.996, 0.800, 0.529}, {0.910, 0.553, 0.157},
                                  {0.702, 0.345, 0.024}};
    return interpolate(samples, std::isnan(t) ? t : (t + 1.0) / 2.0);
}

}  // namespace diskmap::companion
