// What the scene loader reads from a scene document: every group and key, with its shape, unit,
// default and meaning. docs/scene-format.md is printed from this table (keSceneFormatReference),
// and a test holds the table and the loader's sources to each other, so that the reference
// cannot drift from what the loader reads.
#pragma once

#include <string>

namespace kolm {

struct KeSceneSchemaKey {
    // Where the key sits below the document's "Scene" group: "" for Scene itself, "SceneInfo",
    // "Objects/*" (every child group of Objects, whatever its name, in order), ...
    const char* group;
    const char* key;
    // "group", "int", "string", "float", "vector", "channel", "vector channel",
    // "rotation channel", ... (a channel is "FP" for a constant or "FP_C" when animated).
    const char* shape;
    const char* unit;      // "" when none
    const char* fallback;  // the value when the key is missing
    const char* meaning;
};

const KeSceneSchemaKey* keSceneSchema();
int keSceneSchemaCount();

// docs/scene-format.md: the hand-written introduction and example, then the table.
std::string keSceneFormatReference();

}  // namespace kolm
