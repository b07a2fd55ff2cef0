/*
 * Holds, as one static table, every group and key the scene loader reads below a document's Scene
 * group, and prints that table as a Markdown reference. Each row gives a group path, a key, its
 * shape, unit, default and meaning. The order of the rows is the order of the printed reference.
 * keSceneSchema and keSceneSchemaCount hand the rows out as a bare array and its length with no
 * end marker, so callers need both. keSceneFormatReference writes a fixed introduction with an
 * example scene, then one Markdown table for each run of adjacent rows that share a group.
 */
#include "scene/KeSceneSchema.h"

#include <iterator>

namespace kolm {
namespace {

// Group paths: "*" stands for every child group, whatever its name, in document order.
const KeSceneSchemaKey kSchema[] = {
    // Scene
    {"", "SceneInfo", "group", "", "(refused without it)", "timing of the scene; the loader refuses a document whose framesPerSecond or frameStep is missing or below 1"},
    {"SceneInfo", "frameStart", "int", "frames", "0", "first frame; scene time 0 is this frame"},
    {"SceneInfo", "frameEnd", "int", "frames", "0", "last frame; the scene lasts (frameEnd - frameStart) x 1000 / framesPerSecond ms"},
    {"SceneInfo", "frameStep", "int", "frames", "(required, 1 or more)", "frames per channel sample: channels hold one sample every frameStep frames"},
    {"SceneInfo", "framesPerSecond", "float", "frames per second", "(required, 1 or more)", "frame rate"},
    {"SceneInfo", "loadAudio", "string", "", "none", "base name of the scene's music file (the viewer looks for it beside the scene); empty counts as none"},
    {"SceneInfo", "audioStartTime", "float", "s", "0", "time at which the music starts; scene time 0 lies (frameStart / framesPerSecond - audioStartTime) s into the music"},
    {"SceneInfo", "renderCamera", "channel", "camera index", "0", "the camera that renders, per frame (clamped to the last camera)"},
    {"", "BackdropInfo", "group", "", "", "backdrop"},
    {"BackdropInfo", "zenith", "vector", "colour 0 to 1", "black", "backdrop colour"},
    {"", "LightInfo", "group", "", "", "ambient light"},
    {"LightInfo", "ambient", "vector channel", "colour 0 to 1", "black", "ambient light colour; with no light in the scene, the only light there is"},
    {"", "ColorSpace", "group", "", "", "colour spaces"},
    {"ColorSpace", "ColorSpaceViewer", "int", "", "0", "non-zero: the picture is gamma corrected (linear colours to display colours, gamma 2.2)"},
    {"ColorSpace", "ColorSpace8BitFiles", "int", "", "0", "compared on reload: when it changes, every object is loaded again"},
    {"", "ImageProcessing", "group", "", "", "glow"},
    {"ImageProcessing", "glowEffect", "int", "switch", "0", "glow on"},
    {"ImageProcessing", "glowIntensity", "channel", "", "0", "glow intensity"},
    {"ImageProcessing", "glowRadius", "channel", "pixels", "0", "glow radius in pixels of the full-size picture"},
    {"", "KolmRenderSettings", "group", "", "", "render settings of the light pre-pass renderer"},
    {"KolmRenderSettings", "CH_STREAK_ENABLE", "int", "switch", "0", "light streaks on"},
    {"KolmRenderSettings", "CH_STREAK_GLOWMIN", "channel", "", "0", "glow a pixel needs to streak"},
    {"KolmRenderSettings", "CH_STREAK_COLORKEY", "vector channel", "colour 0 to 1", "black", "colour that streaks"},
    {"KolmRenderSettings", "CH_STREAK_COLORKEYMATCH", "channel", "", "0", "how closely a colour must match the key"},
    {"KolmRenderSettings", "CH_STREAK_COLORIZE", "vector channel", "colour 0 to 1", "black", "colour of the streaks"},
    {"KolmRenderSettings", "CH_STREAK_ATTENUATION", "channel", "", "0", "fall-off along a streak"},
    {"KolmRenderSettings", "CH_STREAK_ANGLE", "channel", "degrees", "0", "direction of the streaks"},
    {"KolmRenderSettings", "CH_STREAK_COMPOSE", "channel", "", "0", "strength with which streaks are added"},
    {"KolmRenderSettings", "CH_BLOOM_ENABLE", "int", "switch", "0", "bloom on"},
    {"KolmRenderSettings", "CH_BLOOM_SPECULARMIN", "channel", "", "0", "specular a pixel needs to bloom"},
    {"KolmRenderSettings", "CH_BLOOM_COMPOSE", "channel", "", "0", "strength with which bloom is added"},
    {"KolmRenderSettings", "CH_DOF_ADVANCED_ENABLE", "int", "switch", "0", "depth of field from the focus distances below instead of the camera's lens"},
    {"KolmRenderSettings", "CH_DOF_MINFOCUSDIST", "channel", "scene units", "0", "nearest distance in focus"},
    {"KolmRenderSettings", "CH_DOF_FOCUSEDDIST", "channel", "scene units", "0", "sharpest distance"},
    {"KolmRenderSettings", "CH_DOF_MAXFOCUSDIST", "channel", "scene units", "0", "farthest distance in focus"},
    {"KolmRenderSettings", "CH_DOF_RADIUSSCALE", "channel", "", "0", "scale of the blur radius"},
    {"KolmRenderSettings", "CH_SSAO_ENABLE", "int", "switch", "0", "ambient occlusion settings on (kept for the renderer; no stage draws them)"},
    {"KolmRenderSettings", "CH_SSAO_DISTANCEREACH", "channel", "", "0", "ambient occlusion value"},
    {"KolmRenderSettings", "CH_SSAO_MAXDEPTHDECLINE", "channel", "", "0", "ambient occlusion value"},
    {"KolmRenderSettings", "CH_SSAO_DEPTHALIASINGEPSILON", "channel", "", "0", "ambient occlusion value"},
    {"KolmRenderSettings", "CH_SSAO_OUTPUTMULTIPLIER", "channel", "", "0", "ambient occlusion value"},
    {"KolmRenderSettings", "CH_SHADOW_ENABLE", "int", "switch", "0", "every light's shadow test uses CH_SHADOW_EPSILON instead of its own"},
    {"KolmRenderSettings", "CH_SHADOW_EPSILON", "channel", "", "0", "shadow depth bias"},
    {"KolmRenderSettings", "CH_CAMERARANGE_ENABLE", "int", "switch", "0", "set the camera's near and far planes when the scene is shown"},
    {"KolmRenderSettings", "CH_CAMERARANGE_MIN", "float", "scene units", "0", "near plane"},
    {"KolmRenderSettings", "CH_CAMERARANGE_MAX", "float", "scene units", "0", "far plane"},

    // Cameras
    {"", "Cameras", "group", "", "none", "camera groups, indexed from 0 (SceneInfo renderCamera chooses); without a camera the loader warns and the view stays where the engine camera is"},
    {"Cameras/*", "position", "vector channel", "scene units", "0 0 0", "camera position"},
    {"Cameras/*", "rotation", "rotation channel", "radians", "0 0 0", "heading, pitch, bank"},
    {"Cameras/*", "zoomFactor", "channel", "", "0", "LightWave zoom factor: horizontal field of view = 2 atan(1 / zoomFactor) at 4:3 scaled by the resolution's aspect; 0 leaves the field of view as it is"},
    {"Cameras/*", "resolution", "int pair", "pixels", "640 480", "width and height the zoom factor refers to"},
    {"Cameras/*", "flags", "int", "bit set", "0", "1: stereo; 8: depth of field"},
    {"Cameras/*", "focalDistance", "channel", "scene units", "0", "depth of field: focal distance"},
    {"Cameras/*", "fStop", "channel", "f-number", "0", "depth of field: the lens's f-number"},
    {"Cameras/*", "separation", "channel", "scene units", "0", "stereo: eye separation"},
    {"Cameras/*", "convergencePoint", "channel", "scene units", "0", "stereo: convergence distance"},
    {"Cameras/*", "usingConvergencePoint", "int", "switch", "0", "stereo: use the convergence point"},

    // Objects
    {"", "Objects", "group", "", "none", "object groups; object i gets the ID base + i"},
    {"Objects/*", "kfilename", "string", "path", "none", "mesh file to load (.x, or a morph file), relative to the scene's folder"},
    {"Objects/*", "filename", "string", "", "none", "LightWave object name: selects the SceneObjects entry with the same filename (its surfaces)"},
    {"Objects/*", "name", "string", "", "none", "object name, used by cube maps' hide and show sets and by mesh emitters"},
    {"Objects/*", "position", "vector channel", "scene units", "0 0 0", "position"},
    {"Objects/*", "rotation", "rotation channel", "radians", "0 0 0", "heading, pitch, bank"},
    {"Objects/*", "scale", "vector channel", "factor", "0 0 0", "scale factors: give 1 1 1 for the mesh's own size (a missing scale is 0: the object vanishes)"},
    {"Objects/*", "shadowOpts", "int", "bit set", "0", "2: the object casts shadows"},
    {"Objects/*", "Morphs", "group", "", "none", "morph weights in morph order, one group each"},
    {"Objects/*/Morphs/*", "value", "channel", "weight", "0", "weight of the morph"},
    {"Objects/*", "UseCubeMaps", "group", "", "none", "cube maps the object may reflect, one group each"},
    {"Objects/*/UseCubeMaps/*", "renderCubeMap", "string", "", "none", "name of the cube map"},
    {"Objects/*/UseCubeMaps/*", "aabbPosition", "vector channel", "scene units", "0 0 0", "centre of the box the reflection is projected on"},
    {"Objects/*/UseCubeMaps/*", "aabbScale", "vector channel", "scene units", "0 0 0", "size of that box (0: no box)"},
    {"Objects/*/UseCubeMaps/*", "influence", "channel", "", "0", "the use with the highest influence is reflected"},

    // Lights
    {"", "Lights", "group", "", "none", "light groups; without a light the loader warns and only the ambient light lights the scene"},
    {"Lights/*", "type", "int", "", "0", "0 distant (directional), 2 spot, anything else point"},
    {"Lights/*", "position", "vector channel", "scene units", "0 0 0", "position"},
    {"Lights/*", "rotation", "rotation channel", "radians", "0 0 0", "heading, pitch, bank: the direction of distant and spot lights"},
    {"Lights/*", "rawColor", "vector channel", "colour 0 to 1", "black", "colour (a light without it gives no light)"},
    {"Lights/*", "intensity", "channel", "", "0", "intensity (a light without it gives no light)"},
    {"Lights/*", "coneAngles", "two channels", "radians", "0 0", "spot lights: cone angle and soft-edge angle"},
    {"Lights/*", "falloff", "int", "switch", "0", "non-zero: the light has a range"},
    {"Lights/*", "range", "channel", "scene units", "0", "range when falloff is set"},
    {"Lights/*", "shadowType", "int", "", "0", "0 no shadow; 2 shadow maps (spot and distant lights)"},
    {"Lights/*", "shadowColor", "vector", "colour 0 to 1", "black", "shadow colour"},
    {"Lights/*", "shadMapSize", "int", "texels", "0", "shadow map size"},
    {"Lights/*", "shadMapFuzz", "float", "", "0", "shadow map softness"},
    {"Lights/*", "projImage", "string", "path", "none", "projection image file"},
    {"Lights/*", "flags", "int", "bit set", "0", "0x20: volumetric light"},
    {"Lights/*", "Volumetric", "group", "", "none", "volumetric light settings"},
    {"Lights/*/Volumetric", "flags", "int list", "", "0", "word 1: volumetric quality; word 4: use color"},
    {"Lights/*/Volumetric", "density", "channel", "", "0", "density of the lit air"},
    {"Lights/*/Volumetric", "base", "channel", "", "0", "base of the volume"},
    {"Lights/*/Volumetric", "color", "vector channel", "colour 0 to 1", "white", "colour of the lit air (with flags word 4)"},

    // Fx emitters
    {"", "FxEmitters", "group", "", "none", "particle emitters, one group each"},
    {"FxEmitters/*", "type", "int", "", "0", "0 particle emitter shaped by nozzle; 1 emitter on an object's mesh"},
    {"FxEmitters/*", "name", "string", "", "none", "emitter name (for parentName); for mesh emitters also the name of the object to emit from"},
    {"FxEmitters/*", "parentName", "string", "", "none", "parent emitter (nozzles 7 to 9)"},
    {"FxEmitters/*", "position", "vector channel", "scene units", "0 0 0", "position"},
    {"FxEmitters/*", "rotation", "rotation channel", "radians", "0 0 0", "heading, pitch, bank"},
    {"FxEmitters/*", "Shader", "group", "", "none", "the particles' effect and its parameters, as KolmPostProcs Effect (\"Effect\" is read when there is no Shader); without it the default particle effect draws them"},
    {"FxEmitters/*", "Effect", "group", "", "none", "read as Shader when Shader is missing"},
    {"FxEmitters/*/Shader", "filename", "string", "path", "none", "effect file"},
    {"FxEmitters/*/Shader", "Parameters", "group", "", "none", "effect parameters, as KolmPostProcs"},
    {"FxEmitters/*", "ParticleFx", "group", "", "none", "emission"},
    {"FxEmitters/*/ParticleFx", "nozzle", "int", "", "0", "shape: 0 box, 1 sphere, 2 mesh vertices, 3 mesh normals, 5 mesh surface, 7 to 9 particles of the parent emitter"},
    {"FxEmitters/*/ParticleFx", "generatorSize", "vector", "scene units", "0 0 0", "box or sphere size"},
    {"FxEmitters/*/ParticleFx", "particleLimit", "int", "particles", "0", "particles emitted at most (0: no limit)"},
    {"FxEmitters/*/ParticleFx", "lifeTime", "channel", "s", "0", "life of a particle"},
    {"FxEmitters/*/ParticleFx", "lifeTime_pm", "channel", "s", "0", "random variation of the life"},
    {"FxEmitters/*/ParticleFx", "explosion", "channel", "", "0", "speed outwards from the emitter"},
    {"FxEmitters/*/ParticleFx", "velocity", "vector channel", "scene units per s", "0 0 0", "starting velocity"},
    {"FxEmitters/*/ParticleFx", "parentMotion", "channel", "", "0", "share of the emitter's own motion given to particles"},
    {"FxEmitters/*/ParticleFx", "gravity", "vector channel", "scene units per s^2", "0 0 0", "acceleration"},
    {"FxEmitters/*/ParticleFx", "birthRate", "channel", "particles per s", "0", "emission rate (0: none)"},
    {"FxEmitters/*/ParticleFx", "weight", "channel", "", "0", "weight"},
    {"FxEmitters/*/ParticleFx", "resistance", "channel", "", "0", "air resistance"},
    {"FxEmitters/*/ParticleFx", "vibration", "channel", "", "0", "random jitter"},
    {"FxEmitters/*/ParticleFx", "randomVelocity", "channel", "", "0", "random velocity"},
    {"FxEmitters/*/ParticleFx", "curlNoisePower", "channel", "", "0", "curl noise strength"},
    {"FxEmitters/*/ParticleFx", "curlNoiseFrequency", "channel", "", "0", "curl noise frequency"},
    {"FxEmitters/*", "HyperVoxel", "group", "", "none", "appearance"},
    {"FxEmitters/*/HyperVoxel", "clipFilename", "string", "path", "the engine's particle image", "particle image"},
    {"FxEmitters/*/HyperVoxel", "particleSize", "float", "scene units", "0", "particle size"},
    {"FxEmitters/*/HyperVoxel", "clipAlpha", "int", "", "0", "blend mode"},
    {"FxEmitters/*/HyperVoxel", "clipFlags", "int", "bit set", "0", "2: particles take the image's colour, else color"},
    {"FxEmitters/*/HyperVoxel", "color", "vector", "colour 0 to 1", "black", "particle colour"},
    {"FxEmitters/*/HyperVoxel", "clipRotation", "float", "radians", "0", "rotation of the particle image"},
    {"FxEmitters/*/HyperVoxel", "gradientParticleSize", "FP keys", "", "none", "size over life: keys of 5 floats each"},
    {"FxEmitters/*/HyperVoxel", "gradientColor", "FP keys", "", "none", "colour over life: keys of 5 floats each"},

    // Camera effects
    {"", "KolmPostProcs", "group", "", "none", "full-screen camera effects, one group each (at most 20)"},
    {"KolmPostProcs/*", "useframe", "int", "switch", "0", "non-zero: shown only from startframe to endframe; else always"},
    {"KolmPostProcs/*", "startframe", "int", "frames", "0", "first frame shown (absolute)"},
    {"KolmPostProcs/*", "endframe", "int", "frames", "0", "last frame shown (absolute)"},
    {"KolmPostProcs/*", "Effect", "group", "", "none", "the effect"},
    {"KolmPostProcs/*/Effect", "filename", "string", "path", "none", "effect file (docs/effects.md)"},
    {"KolmPostProcs/*/Effect", "Parameters", "group", "", "none", "one group per effect parameter, named after it"},
    {"KolmPostProcs/*/Effect/Parameters/*", "value", "channel, vector channel, int or string", "", "not set", "the parameter's value (a string names a texture file)"},

    // Scene objects and surfaces
    {"", "SceneObjects", "group", "", "none", "one group per LightWave object file: its surfaces"},
    {"SceneObjects/*", "filename", "string", "", "none", "LightWave object name, matched by objects' filename"},
    {"SceneObjects/*", "Surfaces", "group", "", "none", "surface groups in the mesh's material order"},
    {"SceneObjects/*/Surfaces/*", "name", "string", "", "none", "surface name"},
    {"SceneObjects/*/Surfaces/*", "Parameters", "group", "", "none", "surface parameters by name: BaseColor, Luminosity, Diffuse, Specularity, Reflectivity, Transparency, Translucency, IOR, Bump, Glossiness, ... GlowValue, ... ReflectionImage, RefractionImage, VertexColoring, VertexNormal (the 39 LightWave channels)"},
    {"SceneObjects/*/Surfaces/*/Parameters/*", "value", "channel, vector channel or int", "", "not set", "the parameter's value"},
    {"SceneObjects/*/Surfaces/*/Parameters/*", "img_filename", "string", "path", "none", "image of the parameter"},
    {"SceneObjects/*/Surfaces/*/Parameters/*", "img_colorspace", "int", "", "0", "1: the image holds sRGB colours"},
    {"SceneObjects/*/Surfaces/*/Parameters/*", "img_mipmap", "int", "switch", "1", "0: no mip-maps"},
    {"SceneObjects/*/Surfaces/*", "Shader", "group", "", "none", "the surface's effect"},
    {"SceneObjects/*/Surfaces/*/Shader", "applyToSurface", "int", "", "0", "2: this effect overrides every surface of the object; 1: default of the surfaces without one; 3: this surface gets no effect"},
    {"SceneObjects/*/Surfaces/*/Shader", "Effect", "group", "", "none", "filename and Parameters, as KolmPostProcs Effect; without it the renderer's own effect draws the surface"},

    // Cube maps
    {"", "CubeMaps", "group", "", "none", "cube maps objects reflect, one group each"},
    {"CubeMaps/*", "name", "string", "", "none", "name that objects' renderCubeMap refers to"},
    {"CubeMaps/*", "renderType", "int", "", "0", "1: rendered on every frame; otherwise once when the scene is prepared"},
    {"CubeMaps/*", "textureSize", "int", "texels", "0", "edge of the faces (0: the cube map cannot be made)"},
    {"CubeMaps/*", "renderTime", "float", "s", "0", "time at which a once-rendered cube map is rendered"},
    {"CubeMaps/*", "position", "vector channel", "scene units", "0 0 0", "where the cube map is rendered from"},
    {"CubeMaps/*", "cameraOffset", "vector channel", "scene units", "0 0 0", "added to position"},
    {"CubeMaps/*", "hideObject", "int", "switch", "0", "hide the object named as the cube map while rendering"},
    {"CubeMaps/*", "hideSet", "group of STR values", "", "none", "object names hidden while rendering"},
    {"CubeMaps/*", "showSet", "group of STR values", "", "none", "object names shown exclusively while rendering"},
    {"CubeMaps/*", "showVolumetric", "int", "", "0", "0 hide volumetric lights, 1 keep only point lights', 2 keep all, while rendering"},
    {"CubeMaps/*", "clampVolumetric", "int", "switch", "0", "clamp volumetric lights while rendering"},
    {"CubeMaps/*", "clampVolumetricMax", "float", "", "0", "the clamp value"},
};

}  // namespace

// Returns the first row of the static array. The rows live for the whole program, so the pointer
// may be kept. The array has no terminating row: walk it only up to keSceneSchemaCount() entries.
const KeSceneSchemaKey* keSceneSchema() { return kSchema; }
// std::size is taken on the array itself, so the count follows any row added to or removed from
// kSchema without a separate constant. It is cast to int to match the return type; the table is
// far below any int limit.
int keSceneSchemaCount() { return int(std::size(kSchema)); }

// Builds the whole reference in one string: a fixed Markdown introduction, then the table rendered
// section by section in row order. Nothing is cached, so each call walks the table again. The
// result depends only on the compiled table, so two calls give equal strings.
std::string keSceneFormatReference() {
    // Everything up to the "Groups and keys" heading is fixed text. It includes a complete example
    // document and the explanation of "*" paths. The table sections appended below use level-3
    // headings, so they nest under that level-2 heading.
    std::string out =
        "# Scene documents\n"
        "\n"
        "<!-- Printed from the scene loader's schema table (src/scene/KeSceneSchema.cpp); a test keeps\n"
        "     this file equal to it. Change the table, then copy build/docs/scene-format.md here. -->\n"
        "\n"
        "A scene is a KF document (text or binary form, [src/kf/README.md](../src/kf/README.md)) with\n"
        "one group `Scene` at its root. Everything below is under it; names are case-sensitive. A key\n"
        "that is missing reads as its default. A *channel* is an `FP` value (a constant) or an `FP_C`\n"
        "value (one sample every `frameStep` frames, interpolated); a *vector channel* is three floats\n"
        "(`FP x y z`) or an array of three `FP_C` channels; a *rotation channel* is a vector channel of\n"
        "heading, pitch and bank in radians. Positions are in scene units (the mesh's units; the\n"
        "engine's camera looks along +Z with +Y up).\n"
        "\n"
        "`kolm-kf check --scene FILE` applies the loader's checks without a window; `kolm -binary FILE`\n"
        "loads the scene as the viewer does and ends.\n"
        "\n"
        "## A minimal scene\n"
        "\n"
        "[examples/scenes/minimal.kscn](../examples/scenes/minimal.kscn) is written from this page: a\n"
        "cube, turned to show three faces, seen from the front and lit by one distant light.\n"
        "\n"
        "```\n"
        "{ Scene\n"
        "  { SceneInfo\n"
        "    frameStart I4 0\n"
        "    frameEnd I4 60\n"
        "    frameStep I4 1\n"
        "    framesPerSecond FP 30\n"
        "  }\n"
        "  { LightInfo\n"
        "    ambient FP 0.2 0.2 0.2\n"
        "  }\n"
        "  { Cameras\n"
        "    { Camera\n"
        "      position FP 0 0 -8\n"
        "      rotation FP 0 0 0\n"
        "      zoomFactor FP 3.2\n"
        "    }\n"
        "  }\n"
        "  { Lights\n"
        "    { Light\n"
        "      type I4 0\n"
        "      rotation FP 0.5 0.6 0\n"
        "      rawColor FP 1 1 1\n"
        "      intensity FP 1\n"
        "    }\n"
        "  }\n"
        "  { Objects\n"
        "    { Object\n"
        "      kfilename STR \"../scripts/cube.x\"\n"
        "      rotation FP 0.6 0.4 0\n"
        "      scale FP 1 1 1\n"
        "    }\n"
        "  }\n"
        "}\n"
        "```\n"
        "\n"
        "Forgetting what the picture needs is said when the scene loads: a document without\n"
        "`framesPerSecond` or `frameStep` is refused with the key's name; without a camera the view\n"
        "stays where the engine camera is; without a light only `LightInfo` `ambient` lights it (black\n"
        "when that is missing too); an object without `scale` is scaled to nothing.\n"
        "\n"
        "## Groups and keys\n"
        "\n"
        "`*` stands for every child group, whatever its name, in document order (item i of Objects is\n"
        "object i).\n";
    // The starting value is "-", which matches no group path in the table. Because of this, the
    // first row always opens a section. Starting from "" instead would skip the heading and table
    // header before the first root row, whose group is "".
    std::string group = "-";
    // Rows are read strictly in table order. A row's position therefore decides which section it
    // lands in, and moving a row moves it in the printed reference.
    for (const KeSceneSchemaKey& k : kSchema) {
        if (group != k.group) {
            // Copies the row's group into the std::string, so the next comparison is by content,
            // not by the char pointer.
            group = k.group;
            out += "\n### " + (group.empty() ? std::string("Scene") : "Scene/" + group) + "\n\n";
            // Each section gets its own header row and separator row, because a Markdown table
            // cannot continue across a heading. The five columns match the five cells written for
            // each key below. The fallback field appears under "default".
            out += "| key | shape | unit | default | meaning |\n|---|---|---|---|---|\n";
        }
        // Cells are copied as written, with no escaping. A "|" inside a shape, unit, default or
        // meaning would therefore add a column to that row. Only the key is wrapped in backticks.
        // An empty unit gives an empty cell, for example "| `frameStart` | int | frames | 0 |
        // first frame; ... |".
        out += std::string("| `") + k.key + "` | " + k.shape + " | " + k.unit + " | " + k.fallback + " | " +
               k.meaning + " |\n";
    }
    // The string has no trailing heading or separator after the last row. It ends with that row's
    // newline.
    return out;
}

}  // namespace kolm
