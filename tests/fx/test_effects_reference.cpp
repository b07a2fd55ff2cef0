// docs/effects.md against the engine: its table of the names a parameter can bind is the
// loader's own table, and its worked camera effect is the example scene's, which loads.
#include "fx/CKeEffectDefLoaderKolm.h"
#include "support/file_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace kolm;

namespace {

// Both markers end in a newline, so the region between them starts on the line after kBegin and
// stops at the first byte of kEnd.
const char kBegin[] = "<!-- known semantics: printed from the effect loader's table -->\n";
const char kEnd[] = "<!-- end of the known semantics -->\n";

TEST(EffectsReference, SemanticTableIsTheLoadersTable) {
    const std::string doc = kolmtest::readFile(KOLM_SOURCE_DIR "/docs/effects.md");
    const size_t begin = doc.find(kBegin);
    const size_t end = doc.find(kEnd);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // sizeof counts the terminating null, hence the minus one; the length end - begin - marker
    // length then takes exactly the text between the two markers.
    const std::string committed = doc.substr(begin + sizeof kBegin - 1, end - begin - (sizeof kBegin - 1));
    // The committed region must start with an empty line after kBegin and end the table's last
    // line with a newline before kEnd, so the table is wrapped in the same two newlines.
    const std::string printed = "\n" + keKnownSemanticsMarkdown() + "\n";
    // On a mismatch the whole document is rebuilt under the build tree with the printed table in
    // place, so the cp command in the failure message replaces the committed file.
    if (committed != printed) {
        std::filesystem::create_directories(KOLM_BINARY_DIR "/docs");
        std::ofstream(KOLM_BINARY_DIR "/docs/effects.md", std::ios::binary)
            << doc.substr(0, begin + sizeof kBegin - 1) + printed + doc.substr(end);
    }
    EXPECT_TRUE(committed == printed) << "docs/effects.md differs from the loader's table: cp " KOLM_BINARY_DIR
                                         "/docs/effects.md docs/effects.md";
    // These spot checks still fail if the loader's table loses these rows, even when the committed
    // document was regenerated to match it.
    EXPECT_NE(printed.find("| `World` |"), std::string::npos);
    EXPECT_NE(printed.find("| `Surface_GlowValue` | `LW_GlowValue` |"), std::string::npos);
}

TEST(EffectsReference, WorkedCameraEffectIsTheExampleScenes) {
    const std::string doc = kolmtest::readFile(KOLM_SOURCE_DIR "/docs/effects.md");
    const std::string effect = kolmtest::readFile(KOLM_SOURCE_DIR "/examples/scenes/fx/warm_flash.hlsl");
    // An empty example would match any empty hlsl fence in the document.
    ASSERT_FALSE(effect.empty());
    // The example must appear verbatim inside an hlsl fence, including its final newline just
    // before the closing backticks.
    EXPECT_NE(doc.find("```hlsl\n" + effect + "```\n"), std::string::npos);
}

}  // namespace
