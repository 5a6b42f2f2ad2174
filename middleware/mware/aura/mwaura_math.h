#pragma once
// Arithmetic shared by the audio engine's layers: the series sine and
// cosine that panning uses (so gains come out the same on every build), a
// single-precision square root, and the fade curves of faders, tweens and
// AISAC graphs.
#include <cstdint>

// Sine by the series x (1 - x^2/6 (1 - x^2/20 (1 - x^2/42 (1 - x^2/72)))).
// Meant for 0 .. pi/2; accuracy falls off outside it.
float mwMath_Sin(float radians);
// Cosine by the series 1 - a/2 (1 - a/12 (1 - a/30 (1 - a/56))), a = x^2.
float mwMath_Cos(float radians);
float mwMath_Sqrt(float x);

// Fade curve of progress x (0 .. 1) to a level: type 0 x, 1 x^2,
// 2 (2 - x) x, 3 (3 - 2x) x^2, 4 an S-curve through 0.5. x below 0 reports
// "E2015122167" and counts as 0, above 1 "E2015122168" and counts as 1;
// another type reports "E2015122166" and gives x.
float mwMath_FadeCurve(int32_t type, float x);
// The curve with a strength s (0 .. 2): at s = 1 types 1-3 equal the plain
// curves, at s = 0 they are linear. x out of 0 .. 1 reports "E2014010967" /
// "E2014010968" and is clamped; s out of 0 .. 2 reports "E2014010977" /
// "E2014010978" and is clamped; another type reports "E2014010966" and
// gives x.
float mwMath_FadeCurveEx(int32_t type, float x, float strength);
