#pragma once

#include "canvas.h"
#include "noise.h"

#include <cstdint>

// Every full picture is laid out for 640 x 480, the size the show lays its pictures out for,
// and drawn at `scale` pixels per design pixel.
inline constexpr int PictureWidth = 640;
inline constexpr int PictureHeight = 480;

// Landscapes (landscapes.cpp).
Canvas PaintMountainLake(std::uint64_t seed, double scale);
Canvas PaintSeascape(std::uint64_t seed, double scale);
Canvas PaintDunes(std::uint64_t seed, double scale);

// Skies and light (skies.cpp).
Canvas PaintCloudSky(std::uint64_t seed, double scale);
Canvas PaintAurora(std::uint64_t seed, double scale);
Canvas PaintNebula(std::uint64_t seed, double scale);
Canvas PaintLightRibbons(std::uint64_t seed, double scale);

// Fractals (fractals.cpp).
Canvas PaintMandelbrot(std::uint64_t seed, double scale);
Canvas PaintJulia(std::uint64_t seed, double scale);

// Building blocks shared by several scenes.
// A vertical sky ramp from top to `horizon` (rows below the horizon are left alone). Lengths
// and places here are in design pixels.
void PaintSkyRamp(Canvas& canvas, int horizon, const Gradient& ramp);
// Scatters soft stars over the rows above `lowest`, thinning out towards it.
void ScatterStars(Canvas& canvas, std::uint64_t seed, int count, int lowest);
// A mountain range standing on `base`: `colour` on the faces, thinning into `mist` towards its
// foot, light and shade carried down from each peak.
void FillRidge(Canvas& canvas, const Noise& noise, double offset, double base, double height,
               double scale, Rgb colour, Rgb mist);
// Mirrors everything above `horizon` into calm water below it, with gentle ripples.
void ReflectInWater(Canvas& canvas, const Noise& noise, int horizon, Rgb water, double strength);
// A pine tree silhouette standing on `baseY`.
void DrawPine(Canvas& canvas, double cx, double baseY, double height, Rgb colour);
