// A small skeleton in the JSON and atlas formats, shared by the runtime's
// tests and the game tests: three bones (the arm and hand turned and
// scaled), a body slot wearing one of two 8 x 8 regions, a triangular
// bounding box, a mesh on the hand, a second skin, and animations that
// exercise every kind of timeline and curve.
#pragma once

namespace skeletontexts {

// One 16 x 8 page: red on the left half, green on the right.
inline constexpr const char* kAtlas =
    "\n"
    "hero.png\n"
    "size: 16,8\n"
    "format: RGBA8888\n"
    "filter: Nearest,Nearest\n"
    "repeat: none\n"
    "red\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 8, 8\n"
    "  orig: 8, 8\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "green\n"
    "  rotate: false\n"
    "  xy: 8, 0\n"
    "  size: 8, 8\n"
    "  orig: 8, 8\n"
    "  offset: 0, 0\n"
    "  index: -1\n";

inline constexpr const char* kSkeleton = R"({
 "skeleton": {"width": 20, "height": 20},
 "bones": [
  {"name": "root"},
  {"name": "arm", "parent": "root", "length": 20, "x": 10, "y": 5, "rotation": 30, "scaleX": 2, "scaleY": 2},
  {"name": "hand", "parent": "arm", "x": 20, "rotation": 45, "scaleY": 0.5}
 ],
 "slots": [
  {"name": "body", "bone": "root", "attachment": "red"},
  {"name": "hit", "bone": "root", "attachment": "box"},
  {"name": "tool", "bone": "hand"}
 ],
 "skins": {
  "default": {
   "body": {"red": {"width": 8, "height": 8}, "green": {"width": 8, "height": 8}},
   "hit": {"box": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, -10, 10]}},
   "tool": {"blade": {"type": "mesh", "path": "green", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                      "vertices": [0, 0, 4, 0, 0, 4]},
            "grip": {"type": "skinnedmesh", "path": "red", "uvs": [0, 0, 1, 1], "triangles": [0, 1, 0],
                     "vertices": [1, 2, 1, 0, 1, 2, 1, 0, 0, 0.5, 2, 0, 0, 0.5]}}
  },
  "blue": {"body": {"alt": {"path": "green", "width": 8, "height": 8}}}
 },
 "animations": {
  "spin": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
  "swap": {"slots": {"body": {"attachment": [{"time": 0, "name": "red"}, {"time": 0.5, "name": "green"},
                                             {"time": 1, "name": "green"}]}}},
  "still": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}]}}},
  "turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 90}]}}},
  "ease": {"bones": {"arm": {"translate": [{"time": 0, "x": 0, "y": 0, "curve": [0.5, 0, 1, 0.5]},
                                           {"time": 1, "x": 10, "y": 0}],
                             "scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"},
                                       {"time": 1, "x": 3, "y": 3}]}}},
  "tint": {"slots": {"body": {"color": [{"time": 0, "color": "ff000080"}, {"time": 1, "color": "0000ffff"}]}}},
  "order": {"draworder": [{"time": 0.5, "offsets": [{"slot": "body", "offset": 2}]}]}
 }
})";

// A rig drawn over the same atlas: a red 16 x 16 mesh square on the root;
// a green region beside its centre drawn additively (yellow where it lies
// over the square); and a two-bone IK arm from (40, 0) that reaches the
// goal at (50, 10), so its hand (green, 5 along the lower bone) stands
// at (50, 5) rather than at (65, 0) where the unconstrained arm holds it.
inline constexpr const char* kRig = R"({
 "bones": [
  {"name": "root"},
  {"name": "upper", "parent": "root", "x": 40, "length": 10},
  {"name": "lower", "parent": "upper", "x": 10, "length": 10},
  {"name": "goal", "parent": "root", "x": 50, "y": 10}
 ],
 "slots": [
  {"name": "body", "bone": "root", "attachment": "sheet"},
  {"name": "glow", "bone": "root", "attachment": "green", "blend": "additive"},
  {"name": "hand", "bone": "lower", "attachment": "green"}
 ],
 "ik": [{"name": "arm", "bones": ["upper", "lower"], "target": "goal", "bendPositive": true}],
 "skins": {"default": {
  "body": {"sheet": {"type": "mesh", "path": "red", "uvs": [0, 0, 1, 0, 1, 1, 0, 1], "triangles": [0, 1, 2, 2, 3, 0],
                     "vertices": [-8, -8, 8, -8, 8, 8, -8, 8]}},
  "glow": {"green": {"x": 4, "width": 8, "height": 8}},
  "hand": {"green": {"x": 5, "width": 8, "height": 8}}
 }},
 "animations": {"idle": {"ik": {"arm": [{"time": 0, "mix": 1}]}}}
})";

}  // namespace skeletontexts
