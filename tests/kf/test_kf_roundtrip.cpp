// Writers and the equivalence of the two forms: generated trees are written in both forms and
// every reader must answer identically; trees a form cannot carry are refused.
#include "kf_test_util.h"

#include "kf/KF_Writer.h"

#include <random>

using namespace kftest;

namespace {

using RoundTripTest = KfTest;

// A random scene-like text document: nested groups, values and arrays of every type, names
// that repeat, channels of mixed blocks, odd floats.
std::string generate(unsigned seed) {
    // Seeding with the loop's seed makes each generated text reproducible, so a failure reported
    // under SCOPED_TRACE(seed) can be rebuilt exactly.
    std::mt19937 rng(seed);
    // pick(n) returns 0 to n-1 by taking one 32-bit draw modulo n.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char* names[] = {"pos", "rot", "scl", "name", "Light", "a", "b", "x_1", "Obj"};
    const float floats[] = {0.0f, -0.0f, 1.0f, 0.1f, -2.5e-7f, 3.4e38f, 1e-40f, 6.2831853f, -1234.5f};
    auto fp = [&]() {
        char b[32];
        // Two times in three it picks a fixed awkward float, such as negative zero, 3.4e38 or the
        // denormal 1e-40. Otherwise it uses a ratio of two draws, where the OR with 1 keeps the
        // divisor from being zero. Nine significant digits are enough to read any float back
        // exactly.
        std::snprintf(b, sizeof b, "%.9g", pick(3) ? floats[pick(9)] : float(rng()) / float(rng() | 1));
        return std::string(b);
    };
    auto data = [&](int type) {
        std::string s;
        const int n = 1 + pick(5);
        // Strings return early as a single quoted or plain text, sometimes with trailing spaces,
        // so the readers' handling of quotes and whitespace is exercised.
        if (type == KF_STR) return std::string(pick(2) ? "\"quoted  text \"" : "plain text") + (pick(2) ? "  " : "");
        if (type == KF_FP_C) {
            for (int i = 0; i < n; ++i) {
                // Only the first block gets the +1, so a channel always has a first block of at
                // least one sample. A later block can be empty: with i=2 and pick(6)=0 it writes
                // "DAT 0".
                const int count = pick(6) + (i == 0);  // some empty blocks, never an empty channel
                if (pick(2)) {
                    s += " RUN " + std::to_string(count) + " " + fp();
                } else {
                    s += " DAT " + std::to_string(count);
                    for (int k = 0; k < count; ++k) s += " " + fp();
                }
            }
            // Each block was added with a leading space, so the first one is dropped.
            return s.substr(1);
        }
        for (int i = 0; i < n; ++i) {
            // Separators alternate between a space and a tab plus space, so both kinds of
            // whitespace appear between items.
            if (i) s += pick(2) ? " " : "\t ";
            if (type == KF_I4) s += std::to_string(int32_t(rng()));
            if (type == KF_U4) s += std::to_string(uint32_t(rng()));
            if (type == KF_FP) s += fp();
        }
        return s;
    };
    std::string text;
    int depth = 0;
    // Over 120 lines, what=0 opens a group (up to depth 6) and what=1 closes one. Any other value
    // writes a value line, and what 2 or 3 makes it an array, so about one line in five is an
    // array.
    for (int line = 0; line < 120; ++line) {
        const int what = pick(10);
        if (what == 0 && depth < 6) {
            text += "{ " + std::string(names[pick(9)]) + "\n";
            ++depth;
        } else if (what == 1 && depth > 0) {
            text += "}\n";
            --depth;
        } else {
            const int type = pick(5);
            text += std::string(names[pick(9)]) + " " + KF_TypeName(type) + " ";
            if (what < 4) {
                text += "[\n";
                // Three times in four an array has three elements. Otherwise it has 0 to 4, so
                // empty arrays also occur.
                const int elements = pick(4) ? 3 : pick(5);
                for (int e = 0; e < elements; ++e) text += "  " + data(type) + "\n";
                text += "]\n";
            } else {
                text += data(type) + "\n";
            }
        }
    }
    // Closed at the end: a text that leaves groups open loads with a warning.
    for (; depth > 0; --depth) text += "}\n";
    return text;
}

// Every node of `a` and `b` alike: shape, names, data, and the answers of every reader.
void expectSameTree(const KF_Node* a, const KF_Node* b) {
    ASSERT_STREQ(a->name, b->name);
    ASSERT_EQ(a->kind, b->kind);
    // For groups a counts children. For values and arrays a is the data type, and b is the data
    // count or element count, as the branches below read them.
    ASSERT_EQ(a->a, b->a);
    ASSERT_EQ(a->b, b->b);
    SCOPED_TRACE(a->name);
    const float frames[] = {-1.0f, 0.0f, 0.5f, 1.0f, 2.75f, 7.0f, 1e9f};
    // Indices -1 and 100 lie outside most nodes, so both trees must also give the same answer for
    // a bad index.
    for (int index : {-1, 0, 1, 4, 100}) {
        const KF_FP3 x = KF_GetFP3(a, index), y = KF_GetFP3(b, index);
        // fbits compares bit patterns, so 0 against -0 or differing NaNs count as mismatches.
        EXPECT_EQ(fbits(x.x), fbits(y.x));
        EXPECT_EQ(fbits(x.y), fbits(y.y));
        EXPECT_EQ(fbits(x.z), fbits(y.z));
    }
    if (a->kind == KF_NODE) {
        for (int32_t i = 0; i < a->a; ++i) {
            // The same first match for every name.
            auto position = [](const KF_Node* group, const KF_Node* found) {
                for (int32_t k = 0; k < group->a; ++k)
                    if (group->children[k] == found) return k;
                return -1;
            };
            const KF_Node* fa = KF_Find(const_cast<KF_Node*>(a), a->children[i]->name);
            const KF_Node* fb = KF_Find(const_cast<KF_Node*>(b), a->children[i]->name);
            EXPECT_EQ(position(a, fa), position(b, fb));
            // Names repeat, so the first match for a child's name can lie at or before that child,
            // never after it.
            EXPECT_LE(position(a, fa), i);
            expectSameTree(a->children[i], b->children[i]);
        }
        return;
    }
    auto sameData = [&](int32_t count, const void* da, const void* db) {
        if (a->a == KF_STR) {
            EXPECT_EQ(std::string(static_cast<const char*>(da), size_t(count)),
                      std::string(static_cast<const char*>(db), size_t(count)));
        } else if (a->a != KF_FP_C) {
            EXPECT_EQ(words(da, size_t(count)), words(db, size_t(count)));
        } else {
            for (int32_t i = 0; i < count; ++i) {
                // Fresh cursors for every sample mean each lookup starts from the channel's
                // beginning rather than from the previous sample.
                KF_Cursor ca = {static_cast<const uint32_t*>(da), 0}, cb = {static_cast<const uint32_t*>(db), 0};
                EXPECT_EQ(fbits(KF_ChannelSample(da, uint32_t(i), &ca)), fbits(KF_ChannelSample(db, uint32_t(i), &cb)));
            }
        }
    };
    if (a->kind == KF_VALUE) {
        sameData(a->b, a->data, b->data);
        if (a->a == KF_FP || a->a == KF_FP_C) {
            // The frames include -1 and 1e9, outside any channel's length, so clamping at both
            // ends must also agree.
            for (float f : frames) EXPECT_EQ(fbits(KF_FP_Lerp(a, f)), fbits(KF_FP_Lerp(b, f)));
        }
        return;
    }
    for (int32_t i = 0; i < a->b; ++i) {
        ASSERT_EQ(a->elements[i].count, b->elements[i].count);
        sameData(a->elements[i].count, a->elements[i].data, b->elements[i].data);
    }
    // Three-element channel arrays are also read as heading/pitch/bank and as lerped triples, and
    // both readings are compared at every frame.
    if (a->a == KF_FP_C && a->b == 3) {
        for (float f : frames) {
            const KF_FP3 x = KF_FP3_Slerp_HPB_To_XYZ(a, f), y = KF_FP3_Slerp_HPB_To_XYZ(b, f);
            EXPECT_EQ(fbits(x.x), fbits(y.x));
            EXPECT_EQ(fbits(x.y), fbits(y.y));
            EXPECT_EQ(fbits(x.z), fbits(y.z));
            const KF_FP3 l = KF_FP3_Lerp(a, f), m = KF_FP3_Lerp(b, f);
            EXPECT_EQ(fbits(l.x), fbits(m.x));
            EXPECT_EQ(fbits(l.z), fbits(m.z));
        }
    }
}

TEST_F(RoundTripTest, AnEmptyDocumentRoundTripsInBothForms) {
    Doc empty(load(form("")));
    ASSERT_TRUE(empty.doc);
    std::string text, binary, error;
    ASSERT_TRUE(KF_WriteText(empty.root(), &text, &error));
    ASSERT_TRUE(KF_WriteBinary(empty.root(), &binary, &error));
    // Writing an empty tree to binary must give exactly the empty binary form it was loaded from.
    EXPECT_EQ(binary, form(""));
    Doc back(load(text));  // even an empty text document must pass form detection
    ASSERT_TRUE(back.doc);
    EXPECT_EQ(back.root()->a, 0);
}

TEST_F(RoundTripTest, TextAndBinaryFormsOfGeneratedTreesAnswerAlike) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const std::string text = generate(seed);
        Doc fromText(load(text));
        ASSERT_TRUE(fromText.doc) << text;

        std::string binary, error;
        ASSERT_TRUE(KF_WriteBinary(fromText.root(), &binary, &error)) << error;
        Doc fromBinary(load(binary));
        ASSERT_TRUE(fromBinary.doc);
        // A document loaded from the written binary reports form 0.
        EXPECT_EQ(fromBinary.doc->form, 0);
        expectSameTree(fromText.root(), fromBinary.root());

        std::string written;
        // The tree loaded from binary is written back to text, so this text writer takes its input
        // from the binary reader.
        ASSERT_TRUE(KF_WriteText(fromBinary.root(), &written, &error)) << error;
        Doc again(load(written));
        ASSERT_TRUE(again.doc) << written;
        expectSameTree(fromText.root(), again.root());

        // Writing is stable: the binary image of either copy is the same bytes.
        std::string binary2;
        ASSERT_TRUE(KF_WriteBinary(again.root(), &binary2, &error));
        // The first binary image came from the tree loaded from generated text, and this one from
        // the text written out again. Equal bytes show that writing loses nothing and orders
        // nothing differently.
        EXPECT_EQ(binary, binary2);
    }
    // The generator closes every group, so no load may have logged a warning.
    EXPECT_TRUE(log.empty());
}

std::string nval(const std::string& name, uint32_t type, const std::string& data) {
    // An NVAL chunk is a name field, the type as big-endian 32 bits, then the raw data bytes
    // unchanged.
    return chunk("NVAL", nameField(name) + be32(type) + data);
}

TEST_F(RoundTripTest, TreesAFormCannotCarryAreRefused) {
    struct Case {
        std::string binary;
        const char* mention;
    } cases[] = {
        {form(nval("a b", KF_I4, be32(1))), "a b"},
        {form(nval("tab\there", KF_I4, be32(1))), "tab"},
        {form(nval("", KF_I4, be32(1))), "without a name"},
        {form(nval("#x", KF_I4, be32(1))), "#x"},
        {form(nval("{x", KF_I4, be32(1))), "{x"},
        {form(chunk("NODE", nameField("g h"))), "g h"},
        {form(nval("s", KF_STR, std::string("a\nb\0\0\0\0", 8))), "line end"},
        {form(nval("s", KF_STR, std::string("a\rb\0", 4))), "line end"},
        {form(nval("none", KF_FP, "")), "no data"},
        {form(chunk("NARR", nameField("arr") + be32(KF_I4) + chunk("AVAL", ""))), "no data"},
    };
    // Each tree loads from binary but cannot be written as text. The output must stay "untouched",
    // so a refused write leaves no partial text behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mention);
        Doc d(load(c.binary));
        ASSERT_TRUE(d.doc);
        std::string out = "untouched", error;
        EXPECT_FALSE(KF_WriteText(d.root(), &out, &error));
        EXPECT_EQ(out, "untouched");
        EXPECT_NE(error.find(c.mention), std::string::npos) << error;
    }
    // A zero byte inside a text string cannot go into the binary form.
    Doc d(load(std::string("# comment\ns STR a\0b\n", 20)));
    ASSERT_TRUE(d.doc);
    std::string out, error;
    EXPECT_FALSE(KF_WriteBinary(d.root(), &out, &error));
    EXPECT_NE(error.find("zero byte"), std::string::npos);
    // Names that are fine in text: a group may be called "#x", an empty channel is kept.
    Doc ok(load(form(chunk("NODE", nameField("#x")) + nval("c", KF_FP_C, ""))));
    ASSERT_TRUE(ok.doc);
    ASSERT_TRUE(KF_WriteText(ok.root(), &out, &error)) << error;
    Doc back(load(out));
    ASSERT_TRUE(back.doc) << out;
    EXPECT_TRUE(KF_Find(back.root(), "#x"));
    EXPECT_EQ(KF_Find(back.root(), "c")->b, 0);
}

}  // namespace
