#pragma once
// 3-D positioning of a playback: from a listener and a source attached to
// the playback's parameter set, the gain from distance and sound cone, the
// direction (azimuth, elevation) and interior level used for panning, the
// orientation of the source seen from the listener, the doppler frequency
// ratio and the values of up to three AISAC controls (distance, angle, cone
// angle).
//
// The engine creates no source or listener itself: a caller fills these
// records and attaches them to a player's set (mwAuraExParameterSet_Set3d);
// they must outlive the attachment.
//
// Threads: under the AuraEx lock on the server thread, like every
// parameter-set operation. The handedness and the default record are
// written at initialisation only.
#include <cstdint>

#include "middleware/mware/aura/auraex/mwauraex_param.h"

inline constexpr uint16_t MW_AURAEX_3D_NO_CONTROL = 0xFFFF;

struct MwAuraEx3dVector {
  float x;
  float y;
  float z;
};

// The 3-D parameters of a playback (defaults in brackets). The words follow
// parameter ids 96, 85..92, 97, 93, 94, 95 in this order.
struct MwAuraEx3dParameters {
  float volume;               // [1.0]
  float cone_inside;          // half-angle, radians [pi]
  float cone_outside;         // half-angle, radians [pi]
  float cone_outside_volume;  // [0]
  float min_distance;         // [0]
  float max_distance;         // [0]
  float source_radius;        // [0]
  float interior_distance;    // [0]
  float doppler_factor;       // [0]
  int32_t curve_kind;         // [2]: 2 the built-in curve, 3 an AISAC replaces it
  uint16_t distance_control;  // AISAC control ids [MW_AURAEX_3D_NO_CONTROL]
  uint16_t angle_control;
  uint16_t cone_control;
};
// Index of each word of MwAuraEx3dParameters, for MwAuraEx3dSource::own_set.
enum : int32_t {
  MW_AURAEX_3D_VOLUME = 0,
  MW_AURAEX_3D_CONE_INSIDE,
  MW_AURAEX_3D_CONE_OUTSIDE,
  MW_AURAEX_3D_CONE_OUTSIDE_VOLUME,
  MW_AURAEX_3D_MIN_DISTANCE,
  MW_AURAEX_3D_MAX_DISTANCE,
  MW_AURAEX_3D_SOURCE_RADIUS,
  MW_AURAEX_3D_INTERIOR_DISTANCE,
  MW_AURAEX_3D_DOPPLER_FACTOR,
  MW_AURAEX_3D_CURVE_KIND,
  MW_AURAEX_3D_DISTANCE_CONTROL,
  MW_AURAEX_3D_ANGLE_CONTROL,
  MW_AURAEX_3D_CONE_CONTROL,
  MW_AURAEX_3D_WORDS,
};

struct MwAuraEx3dListener {
  MwAuraEx3dVector position;
  MwAuraEx3dVector focus;  // the focus point
  float distance_focus;    // 0: distances from the position, 1: from the focus point
  float direction_focus;   // the same for directions
  MwAuraEx3dVector front;
  MwAuraEx3dVector top;
  MwAuraEx3dVector velocity;  // units per second
  float doppler_scale;        // the speed of sound is 340 x this
};

struct MwAuraEx3dSource {
  MwAuraEx3dVector position;
  MwAuraEx3dVector velocity;
  MwAuraEx3dVector cone_front;
  MwAuraEx3dVector top;
  float distance_scale;
  int32_t lowpass;         // 1: a low-pass amount follows the distance
  int32_t cone_and_curve;  // 1: the sound cone and the built-in distance curve apply
  float angle_step_limit;  // largest change per update of the angle control (0..1 units)
  MwAuraEx3dParameters own;
  uint32_t own_set;  // bit (1 << MW_AURAEX_3D_*) for each word of `own` that is set
};

// Zero vectors, front (0, 0, 1), top (0, 1, 0), scales 1; the source's cone
// and curve flag 1, step limit 1 (no smoothing), nothing of its own set.
void mwAuraEx3dListener_Reset(MwAuraEx3dListener* listener);
void mwAuraEx3dSource_Reset(MwAuraEx3dSource* source);

struct MwAuraEx3dResult {
  float gain;                 // distance gain x cone gain x volume
  float interior_level;       // 0..1
  float azimuth;              // degrees
  float cone_angle;           // degrees between the source front and the direction to the listener
  float elevation;            // degrees, -90..90
  float orientation[3];       // the source's orientation in the listener frame, degrees
  float scaled_distance;      // distance x the source's distance scale
  float doppler_ratio;        // frequency ratio
  float normalized_distance;  // 0..1 between the attenuation distances
  int32_t lowpass;            // 0 .. -255 with the source's low-pass flag
  float distance_cone_gain;   // gain without the volume
};

// The default record and the positioning globals (handedness 0). A null
// record only resets the globals.
void mwAuraEx3d_SetDefaults(MwAuraEx3dParameters* parameters);
// 0 or 1 (1 mirrors the azimuth and the depth axis); other values are refused
// with "E2010111200" (-2).
void mwAuraEx3d_SetHandedness(int32_t handedness);
int32_t mwAuraEx3d_GetHandedness();
// Full cone angles in degrees to the half-angles in radians of the record:
// inside = min(inside, outside) / 2, outside = min(outside / 2, 180).
void mwAuraEx3d_ConvertConeAngles(float inside_degrees, float outside_degrees, float* inside,
                                  float* outside);
void mwAuraEx3d_Calculate(const MwAuraEx3dListener* listener, const MwAuraEx3dSource* source,
                          const MwAuraEx3dParameters* parameters, MwAuraEx3dResult* result);

// What positioning gives a playback.
struct MwAuraEx3dPositioning {
  int32_t valid;  // 1 when the set has a source and a listener
  MwAuraEx3dResult result;
  // Parameter ids of the AISAC controls positioning drives, 0xFFFF when none.
  int32_t distance_control;
  int32_t angle_control;
  int32_t cone_control;
};
// Positions the playback of `set` (its merged parameters): the 3-D record
// from the defaults, the set's 3-D values and the source's own values; then
// the calculation and the distance, angle and cone controls of the set.
// Returns out->valid.
int32_t mwAuraEx3d_ApplyToPlayback(MwAuraExParameterSetHn set, MwAuraEx3dPositioning* out);
// Moves control `id` of the set towards the target value (0..1, a circle: 0
// and 1 meet) by at most `step` per call (step >= 1: straight to the target).
void mwAuraEx3d_SmoothAngleControl(MwAuraExParameterSetHn set, int32_t id, float target,
                                   float step);

// The pan settings of a playback.
struct MwAuraEx3dPanOutput {
  // 1 when filled by 3-D positioning; for pan type 0 the change bits of the
  // words below (bit i: word i changed).
  uint32_t valid;
  float angle;              // id 5
  float interior_distance;  // id 6
  float level;              // id 7
  float value9;             // ids 9 and 10, carried unchanged
  float value10;
  float centre_level;  // id 11 (+ id 13)
  float lfe_level;     // id 12 (+ id 14)
  float additional_centre_level;
  float additional_lfe_level;
  int32_t speaker_type;  // id 99
  int32_t mode;          // id 100
  float spread;          // id 101
  float doppler_ratio;
  int32_t lowpass;
  float elevation;
  float orientation[3];
  float scaled_distance;
};
// Fills the pan settings from the set by its pan type (id 98; 2 counts as 1
// with a source and a listener): type 1 from the positioning result (0 and
// nothing filled while it is not valid), type 0 from the set alone (1 when
// the set holds pan values), other types fill nothing and give 1.
int32_t mwAuraEx3d_FillPanParameters(MwAuraExParameterSetHn set,
                                     const MwAuraEx3dPositioning* positioning,
                                     MwAuraEx3dPanOutput* out);

// The registration point MW_AURAEX_MODULE_POSITIONING_3D: the defaults and
// the configured handedness at initialisation.
const MwAuraExModuleOperations* mwAuraEx3d_GetModuleOperations();
