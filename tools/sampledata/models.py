"""COLLADA sample model of the sample data: data/model/sample/pyramid.dae.

A COLLADA 1.4.1 document written Z-up as modelling tools write it (the
importer turns it Y-up): a four-sided pyramid of one <triangles> primitive
(positions and per-face normals) with a phong material, a point light and a
camera hung under its nodes, and an animation that turns the pyramid about
its vertical axis once in TURN_SECONDS through matrix keys.

The material's <transparency> is 1: the importer takes the value as the
material's alpha, so 0 would draw the pyramid invisible.
"""
import math
import os

TARGET = os.path.join("data", "model", "sample", "pyramid.dae")
HALF_BASE = 20.0
BASE_Z = -15.0
APEX_Z = 25.0
TURN_SECONDS = 6.0
TURN_KEYS = 17  # a key every 22.5 degrees, both ends included

POSITIONS = [
    (-HALF_BASE, -HALF_BASE, BASE_Z),
    (HALF_BASE, -HALF_BASE, BASE_Z),
    (HALF_BASE, HALF_BASE, BASE_Z),
    (-HALF_BASE, HALF_BASE, BASE_Z),
    (0.0, 0.0, APEX_Z),
]


def side_normal(dx, dy):
    """Outward normal of the side facing (dx, dy)."""
    rise = APEX_Z - BASE_Z
    n = (dx * rise, dy * rise, HALF_BASE)
    length = math.sqrt(sum(c * c for c in n))
    return tuple(c / length for c in n)


NORMALS = [side_normal(0, -1), side_normal(1, 0), side_normal(0, 1), side_normal(-1, 0), (0.0, 0.0, -1.0)]

# (position, normal) per corner, counter-clockwise seen from outside.
TRIANGLES = [
    [(0, 0), (1, 0), (4, 0)],
    [(1, 1), (2, 1), (4, 1)],
    [(2, 2), (3, 2), (4, 2)],
    [(3, 3), (0, 3), (4, 3)],
    [(0, 4), (3, 4), (2, 4)],
    [(0, 4), (2, 4), (1, 4)],
]


def numbers(values):
    return " ".join("%g" % round(v, 6) for v in values)


def turn_keys():
    """Key times and the 16 values (row by row, column vectors) per key."""
    times, values = [], []
    for k in range(TURN_KEYS):
        a = 2.0 * math.pi * k / (TURN_KEYS - 1)
        c, s = math.cos(a), math.sin(a)
        times.append(TURN_SECONDS * k / (TURN_KEYS - 1))
        values.extend([c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1])
    return times, values


def document():
    flat_positions = [c for p in POSITIONS for c in p]
    flat_normals = [c for n in NORMALS for c in n]
    indices = [i for tri in TRIANGLES for corner in tri for i in corner]
    times, keys = turn_keys()
    return f"""<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset>
    <contributor><authoring_tool>tools/sampledata/models.py</authoring_tool></contributor>
    <unit name="centimeter" meter="0.01"/>
    <up_axis>Z_UP</up_axis>
  </asset>
  <library_animations>
    <animation id="pyramid-turn">
      <source id="pyramid-turn-input">
        <float_array id="pyramid-turn-input-array" count="{len(times)}">{numbers(times)}</float_array>
        <technique_common>
          <accessor source="#pyramid-turn-input-array" count="{len(times)}" stride="1"><param name="TIME" type="float"/></accessor>
        </technique_common>
      </source>
      <source id="pyramid-turn-output">
        <float_array id="pyramid-turn-output-array" count="{len(keys)}">{numbers(keys)}</float_array>
        <technique_common>
          <accessor source="#pyramid-turn-output-array" count="{len(times)}" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor>
        </technique_common>
      </source>
      <sampler id="pyramid-turn-sampler">
        <input semantic="INPUT" source="#pyramid-turn-input"/>
        <input semantic="OUTPUT" source="#pyramid-turn-output"/>
      </sampler>
      <channel source="#pyramid-turn-sampler" target="pyramid/transform"/>
    </animation>
  </library_animations>
  <library_cameras>
    <camera id="pyramid-view">
      <optics>
        <technique_common>
          <perspective><xfov>60</xfov><yfov>36</yfov><znear>10</znear><zfar>2000</zfar></perspective>
        </technique_common>
      </optics>
    </camera>
  </library_cameras>
  <library_lights>
    <light id="pyramid-glow">
      <technique_common>
        <point>
          <color>0.5 0.4 0.3</color>
          <constant_attenuation>1</constant_attenuation>
          <linear_attenuation>0</linear_attenuation>
          <quadratic_attenuation>0.0001</quadratic_attenuation>
        </point>
      </technique_common>
    </light>
  </library_lights>
  <library_effects>
    <effect id="stone-fx">
      <profile_COMMON>
        <technique sid="common">
          <phong>
            <emission><color>0.05 0.05 0.1 1</color></emission>
            <ambient><color>0.3 0.3 0.35 1</color></ambient>
            <diffuse><color>0.3 0.55 0.9 1</color></diffuse>
            <specular><color>0.6 0.6 0.6 1</color></specular>
            <shininess><float>24</float></shininess>
            <transparency><float>1</float></transparency>
          </phong>
        </technique>
      </profile_COMMON>
    </effect>
  </library_effects>
  <library_materials>
    <material id="stone"><instance_effect url="#stone-fx"/></material>
  </library_materials>
  <library_geometries>
    <geometry id="pyramid-mesh">
      <mesh>
        <source id="pyramid-positions">
          <float_array id="pyramid-positions-array" count="{len(flat_positions)}">{numbers(flat_positions)}</float_array>
          <technique_common>
            <accessor source="#pyramid-positions-array" count="{len(POSITIONS)}" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <source id="pyramid-normals">
          <float_array id="pyramid-normals-array" count="{len(flat_normals)}">{numbers(flat_normals)}</float_array>
          <technique_common>
            <accessor source="#pyramid-normals-array" count="{len(NORMALS)}" stride="3">
              <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
            </accessor>
          </technique_common>
        </source>
        <vertices id="pyramid-vertices">
          <input semantic="POSITION" source="#pyramid-positions"/>
        </vertices>
        <triangles material="stoneSymbol" count="{len(TRIANGLES)}">
          <input semantic="VERTEX" source="#pyramid-vertices" offset="0"/>
          <input semantic="NORMAL" source="#pyramid-normals" offset="1"/>
          <p>{" ".join(str(i) for i in indices)}</p>
        </triangles>
      </mesh>
    </geometry>
  </library_geometries>
  <library_visual_scenes>
    <visual_scene id="pyramid-scene">
      <node id="pyramid">
        <matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>
        <instance_geometry url="#pyramid-mesh">
          <bind_material>
            <technique_common>
              <instance_material symbol="stoneSymbol" target="#stone"/>
            </technique_common>
          </bind_material>
        </instance_geometry>
        <node id="lamp">
          <matrix>1 0 0 0 0 1 0 -40 0 0 1 40 0 0 0 1</matrix>
          <instance_light url="#pyramid-glow"/>
        </node>
      </node>
      <node id="viewpoint">
        <matrix>1 0 0 0 0 0 -1 -150 0 1 0 20 0 0 0 1</matrix>
        <instance_camera url="#pyramid-view"/>
      </node>
    </visual_scene>
  </library_visual_scenes>
  <scene>
    <instance_visual_scene url="#pyramid-scene"/>
  </scene>
</COLLADA>
"""


def build(out):
    path = os.path.join(out, TARGET)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(document())
