// docs/scene-format.md against the loader: the committed reference is what the schema table
// prints, every key the loader's sources read is in the table and every key of the table is
// read, and the page's minimal scene is the shipped example, which the loader takes.
#include "api/KeSurfaceApi.h"
#include "kf/KF_Document.h"
#include "kf/KF_SceneCheck.h"
#include "scene/KeSceneSchema.h"
#include "support/file_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using namespace kolm;

namespace {

TEST(SceneSchema, CommittedReferenceIsWhatTheTablePrints) {
    const std::string printed = keSceneFormatReference();
    const std::string committed = kolmtest::readFile(KOLM_SOURCE_DIR "/docs/scene-format.md");
    if (committed != printed) {
        std::filesystem::create_directories(KOLM_BINARY_DIR "/docs");
        std::ofstream(KOLM_BINARY_DIR "/docs/scene-format.md", std::ios::binary) << printed;
    }
    EXPECT_TRUE(committed == printed) << "docs/scene-format.md differs from the schema table: cp "
                                      << KOLM_BINARY_DIR "/docs/scene-format.md docs/scene-format.md";
}

// The loader names keys as string literals in its sources; those that are names (not texts with
// blanks or formats) are the keys it reads.
TEST(SceneSchema, TableAndLoaderReadTheSameKeys) {
    std::set<std::string> read;
    const std::regex literal("\"([A-Za-z_][A-Za-z0-9_]*)\"");
    for (const char* file : {"KeScene.cpp", "KeSceneEmitters.cpp"}) {
        const std::string text = kolmtest::readFile(std::string(KOLM_SOURCE_DIR "/src/scene/") + file);
        ASSERT_FALSE(text.empty()) << file;
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) read.insert((*it)[1]);
    }
    for (const char* notKey : {"FORM", "FP"}) read.erase(notKey);  // the binary form's tag, a type name

    std::set<std::string> table;
    for (int i = 0; i < keSceneSchemaCount(); ++i) table.insert(keSceneSchema()[i].key);
    for (const std::string& key : read)
        EXPECT_TRUE(table.count(key) || key == "Scene") << "the loader reads '" << key << "', the table lacks it";
    for (const std::string& key : table) EXPECT_TRUE(read.count(key)) << "the table has '" << key << "', no loader reads it";

    // Every row is filled in, and the surface parameters the table names are the loader's.
    for (int i = 0; i < keSceneSchemaCount(); ++i) {
        const KeSceneSchemaKey& k = keSceneSchema()[i];
        EXPECT_TRUE(*k.shape && *k.meaning) << k.key;
    }
    for (const char* parameter : {"BaseColor", "Luminosity", "Diffuse", "GlowValue", "ReflectionImage", "VertexNormal"})
        EXPECT_GE(keSurfaceParameterIndex(parameter), 0) << parameter;
}

// The page's example is examples/scenes/minimal.kscn without its comment lines, and the loader's
// checks take it.
TEST(SceneSchema, PageExampleIsTheShippedMinimalScene) {
    std::string example;
    std::istringstream file(kolmtest::readFile(KOLM_SOURCE_DIR "/examples/scenes/minimal.kscn"));
    for (std::string line; std::getline(file, line);)
        if (line.rfind("#", 0) != 0) example += line + "\n";
    ASSERT_FALSE(example.empty());
    EXPECT_NE(keSceneFormatReference().find("```\n" + example + "```\n"), std::string::npos);

    KF_Document* doc = KF_LoadMemory(example.data(), example.size());
    ASSERT_NE(doc, nullptr);
    std::string reason;
    EXPECT_NE(KF_SceneCheck(KF_Root(doc), &reason), nullptr) << reason;
    KF_Free(doc);
}

}  // namespace
