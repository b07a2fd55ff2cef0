// Sections: the document (expat into a flat element list) - reading the COLLADA elements -
// references resolved after the walk - the loader.
#include "fx/CKeEffectDefLoaderCollada.h"

#include "core/KeError.h"
#include "files/KeReadFile.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kolm {

using namespace irr;

namespace {

// ---- the document -------------------------------------------------------------------------------

// One element, in document order. The element's descendants are the nodes from the next one up
// to `end`; its children are found by stepping from one child's `end` to the next.
struct XmlNode {
    std::string name;
    std::vector<std::string> attributes;  // name, value, name, value, ...
    std::string text;                     // the element's own character data, children's excluded
    // One past the index of the element's last descendant, set when the element ends. For an
    // element with no children, it is its own index + 1.
    size_t end = 0;
    // The parser's current line when the start tag was reported; errors cite it.
    int line = 0;
};

struct XmlDocument {
    std::vector<XmlNode> nodes;
    // A stack of node indices; its top is the element that character data belongs to.
    std::vector<size_t> open;  // elements started and not yet ended
    // Set only while parsing, so onStart can ask for the current line.
    XML_Parser parser = nullptr;
};

// Appends the element as the next node and pushes its index onto open. Attributes are stored flat,
// in name/value pairs.
void XMLCALL onStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto* doc = static_cast<XmlDocument*>(user);
    XmlNode node;
    node.name = name;
    for (const XML_Char** a = attributes; a && a[0] && a[1]; a += 2) {
        node.attributes.emplace_back(a[0]);
        node.attributes.emplace_back(a[1]);
    }
    node.line = int(XML_GetCurrentLineNumber(doc->parser));
    // The index is taken before the push, so it is the node's position. For example, <a><b/></a>
    // gives a index 0 and b index 1.
    doc->open.push_back(doc->nodes.size());
    doc->nodes.push_back(std::move(node));
}

// Every descendant has already been appended, so the node count is one past the last. In
// <a><b/></a>, both b and a end with end = 2.
void XMLCALL onEnd(void* user, const XML_Char*) {
    auto* doc = static_cast<XmlDocument*>(user);
    doc->nodes[doc->open.back()].end = doc->nodes.size();
    doc->open.pop_back();
}

void XMLCALL onText(void* user, const XML_Char* text, int length) {
    auto* doc = static_cast<XmlDocument*>(user);
    // Text goes to the innermost open element only. "<a>x<b/>y</a>" gives a the text "xy". Text
    // outside the root is dropped.
    if (!doc->open.empty()) doc->nodes[doc->open.back()].text.append(text, size_t(length));
}

void setError(core::stringc& error, const char* path, int line, const std::string& text) {
    char message[KE_MESSAGE_CAPACITY];
    // Gives "path(line): text", or "path: text" when the line is 0. snprintf truncates at
    // KE_MESSAGE_CAPACITY.
    if (line > 0)
        std::snprintf(message, sizeof(message), "%s(%d): %s", path, line, text.c_str());
    else
        std::snprintf(message, sizeof(message), "%s: %s", path, text.c_str());
    error = message;
}

// Parses the whole document; false with the error set (file, line, the element it broke in).
bool parseDocument(const char* data, size_t size, const char* path, XmlDocument& doc, core::stringc& error) {
    // XML_Parse takes an int length, so larger buffers are refused before the cast.
    if (size > size_t(INT_MAX)) {
        setError(error, path, 0, "malformed document: too large");
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        setError(error, path, 0, "out of memory");
        return false;
    }
    doc.parser = parser;
    XML_SetUserData(parser, &doc);
    XML_SetElementHandler(parser, &onStart, &onEnd);
    XML_SetCharacterDataHandler(parser, &onText);
    // The whole buffer is parsed in one final call.
    const bool ok = XML_Parse(parser, data, int(size), 1) != XML_STATUS_ERROR;
    if (!ok) {
        std::string text = "malformed document: ";
        text += XML_ErrorString(XML_GetErrorCode(parser));
        // Names the innermost element still open when the parse failed.
        if (!doc.open.empty()) text += " (inside <" + doc.nodes[doc.open.back()].name + ">)";
        setError(error, path, int(XML_GetCurrentLineNumber(parser)), text);
    }
    XML_ParserFree(parser);
    // Cleared after the free so the document no longer holds the freed parser.
    doc.parser = nullptr;
    return ok;
}

// ---- reading the COLLADA elements ---------------------------------------------------------------

struct NameValue {
    const char* name;
    s32 value;
};

// Stage names are matched with case. An unknown name yields 0 from lookup.
constexpr NameValue kStages[] = {
    {"TESSELATION", KE_STAGE_TESSELATION}, {"VERTEX", KE_STAGE_VERTEX},
    {"GEOMETRY", KE_STAGE_GEOMETRY},       {"FRAGMENT", KE_STAGE_FRAGMENT},
};
constexpr NameValue kTargets[] = {
    {"vs_1_1", KE_TARGET_VS_1_1}, {"vs_2_0", KE_TARGET_VS_2_0}, {"vs_3_0", KE_TARGET_VS_3_0},
    {"ps_1_1", KE_TARGET_PS_1_1}, {"ps_2_0", KE_TARGET_PS_2_0}, {"ps_3_0", KE_TARGET_PS_3_0},
};
constexpr NameValue kValueTypes[] = {
    {"bool", KE_FXP_BOOL},     {"float", KE_FXP_FLOAT},   {"float2", KE_FXP_FLOAT2},       {"float3", KE_FXP_FLOAT3},
    {"float4", KE_FXP_FLOAT4}, {"int", KE_FXP_INT},       {"float4x4", KE_FXP_FLOAT4X4},
};
// The COLLADA schema writes the last three in capitals; both spellings are read.
constexpr NameValue kSamplerTypes[] = {
    {"sampler1D", KE_FXP_SAMPLER1D},     {"sampler2D", KE_FXP_SAMPLER2D},     {"sampler3D", KE_FXP_SAMPLER3D},
    {"samplerRect", KE_FXP_SAMPLERRECT}, {"samplerCube", KE_FXP_SAMPLERCUBE}, {"samplerDepth", KE_FXP_SAMPLERDEPTH},
    {"samplerRECT", KE_FXP_SAMPLERRECT}, {"samplerCUBE", KE_FXP_SAMPLERCUBE}, {"samplerDEPTH", KE_FXP_SAMPLERDEPTH},
};

// Exact, case-sensitive match. 0 is the not-found result, which readParameter tests as false.
template <size_t N> s32 lookup(const NameValue (&table)[N], const std::string& name) {
    for (const NameValue& e : table)
        if (name == e.name) return e.value;
    return 0;
}

// An `import` of a shader, resolved against the includes once the whole document is read.
struct PendingImport {
    // Indices into the record's technique, pass and shader lists, so the shader can be found again
    // once resolveReferences runs.
    u32 technique, pass, shader;
    std::string ref;
    int line;
};

// A `param` reference (bind, state, evaluate target) that must name an effect parameter.
struct PendingParam {
    std::string element;
    std::string ref;
    int line;
};

// COLLADA 1.4: a sampler's `source` names a `surface` parameter, whose `init_from` names an
// `image` of `library_images`, whose `init_from` is the file.
struct PendingSampler {
    // The index the sampler's parameter will get in record.parameters.
    u32 parameter;
    std::string surface;
    int line;
};
// Serves three uses: images (id, file), surfaces (sid, image id) and code blocks (sid only).
struct NamedText {
    std::string name;
    std::string text;
    int line;
};

// COLLADA 1.4 writes render states straight into a pass; these are the state elements of its
// CG and GLSL passes (beside every name that ends in "_enable"). Other unknown elements of a
// pass are skipped with the usual line.
const char* const kPassStates[] = {
    "alpha_func", "blend_func", "blend_func_separate", "blend_equation", "blend_equation_separate", "blend_color",
    "color_material", "cull_face", "depth_func", "fog_mode", "fog_coord_src", "front_face",
    "light_model_color_control", "logic_op", "polygon_mode", "shade_model", "stencil_func", "stencil_op",
    "stencil_func_separate", "stencil_op_separate", "stencil_mask_separate", "light_ambient", "light_diffuse",
    "light_specular", "light_position", "light_constant_attenuation", "light_linear_attenuation",
    "light_quadratic_attenuation", "light_spot_cutoff", "light_spot_direction", "light_spot_exponent", "texture1D",
    "texture2D", "texture3D", "textureCUBE", "textureRECT", "textureDEPTH", "texture_env_color", "texture_env_mode",
    "clip_plane", "clear_color", "clear_stencil", "clear_depth", "color_mask", "depth_bounds", "depth_mask",
    "depth_range", "fog_density", "fog_start", "fog_end", "fog_color", "light_model_ambient", "line_stipple",
    "line_width", "material_ambient", "material_diffuse", "material_emission", "material_shininess",
    "material_specular", "model_view_matrix", "point_distance_attenuation", "point_fade_threshold_size",
    "point_size", "point_size_min", "point_size_max", "polygon_offset", "projection_matrix", "scissor",
    "stencil_mask",
};

bool isPassState(const std::string& name) {
    const std::string suffix = "_enable";
    // Any name longer than "_enable" that ends with it counts, such as "blend_enable", but
    // "_enable" alone does not.
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return true;
    for (const char* s : kPassStates)
        if (name == s) return true;
    return false;
}

class Reading {
public:
    // Holds references to the document's nodes and to the record, so both must outlive the
    // Reading.
    Reading(const XmlDocument& doc, SEffectRecord& record, const char* path)
        : m_nodes(doc.nodes), m_record(record), m_path(path) {}

    // Reads the document into the record; false with the message set.
    bool run(core::stringc& error) {
        // A well-formed document has exactly one root element, the first node.
        if (m_nodes.empty() || m_nodes[0].name != "COLLADA")
            fail(0, "not a COLLADA document (root element <" + (m_nodes.empty() ? std::string() : m_nodes[0].name) + ">)");
        else
            readCollada(0);
        // References are resolved only when the walk itself raised no error.
        if (m_error.empty()) resolveReferences();
        // A document whose effects give no profile_CG technique fails, reported at the root
        // element's line.
        if (m_error.empty() && m_record.techniques.empty())
            fail(0, "no profile_CG technique in library_effects (other profiles are not read)");
        if (m_error.empty()) return true;
        setError(error, m_path, m_errorLine, m_error);
        return false;
    }

private:
    // Calls f(child index, child name) for every child element of element `i`.
    template <typename F> void children(size_t i, F f) {
        // Steps from each child to the node just past its subtree. In COLLADA(0,end 4) >
        // asset(1,end 3) > title(2), library_effects(3,end 4), it visits 1 then 3. Once an error
        // is set, the remaining children are not visited.
        for (size_t j = i + 1; j < m_nodes[i].end && m_error.empty(); j = m_nodes[j].end) f(j, m_nodes[j].name);
    }

    // An absent attribute gives "". The present flag tells absent apart from present but empty.
    const char* attribute(size_t i, const char* name, bool* present = nullptr) const {
        const std::vector<std::string>& a = m_nodes[i].attributes;
        for (size_t k = 0; k + 1 < a.size(); k += 2) {
            if (a[k] == name) {
                if (present) *present = true;
                return a[k + 1].c_str();
            }
        }
        if (present) *present = false;
        return "";
    }

    // The element's own text without spaces, tabs, line feeds and carriage returns at the ends.
    core::stringc text(size_t i) const {
        const std::string& t = m_nodes[i].text;
        const char* ws = " \t\n\r";
        const size_t first = t.find_first_not_of(ws);
        // Text made only of whitespace gives an empty string.
        if (first == std::string::npos) return core::stringc();
        const size_t last = t.find_last_not_of(ws);
        return core::stringc(t.c_str() + first, u32(last - first + 1));
    }

    s32 intAttribute(size_t i, const char* name) const {
        s32 v = 0;
        // An absent or unparsable attribute gives 0.
        return keReadInt(attribute(i, name), v) ? v : 0;
    }

    // Only logs; the skipped element's children are never read.
    void skip(size_t i) { logLine("COLLADA skipping section %s\n", m_nodes[i].name.c_str()); }

    void fail(size_t i, const std::string& message) {
        if (!m_error.empty()) return;
        m_error = message;
        m_errorLine = i < m_nodes.size() ? m_nodes[i].line : 0;
    }

    // A reference attribute that must be present and not empty.
    const char* required(size_t i, const char* name) {
        // Returns "" after recording the error. The caller carries on, and run reports that first
        // error.
        const char* v = attribute(i, name);
        if (!*v) fail(i, "<" + m_nodes[i].name + "> without the reference \"" + name + "\"");
        return v;
    }

    // Only asset and library_effects are read as such. Every other child logs a warning, and
    // library_images is read besides.
    void readCollada(size_t i) {
        children(i, [&](size_t j, const std::string& n) {
            if (n == "asset")
                readAsset(j);
            else if (n == "library_effects")
                readLibrary(j);
            else {
                // Images are read for the samplers of COLLADA 1.4, which reach them by id; the
                // line stays, as for every element outside the effects.
                logLine("COLLADA loader warning: Wrong tag usage found %s\n", n.c_str());
                if (n == "library_images") readImages(j);
            }
        });
    }

    // Reads title, subject and the comments of each contributor. With several contributors, the
    // last comments read are kept.
    void readAsset(size_t i) {
        children(i, [&](size_t j, const std::string& n) {
            if (n == "title") {
                m_record.title = text(j);
            } else if (n == "subject") {
                m_record.subject = text(j);
            } else if (n == "contributor") {
                children(j, [&](size_t k, const std::string& m) {
                    if (m == "comments")
                        m_record.comments = text(k);
                    else
                        skip(k);
                });
            } else {
                skip(j);
            }
        });
    }

    // The images that 1.4 samplers reach through their surfaces: id and file (the text of
    // `init_from`, or of its `ref` as 1.5 writes it).
    void readImages(size_t i) {
        children(i, [&](size_t j, const std::string& n) {
            if (n != "image") return skip(j);
            NamedText image{attribute(j, "id"), std::string(), m_nodes[j].line};
            children(j, [&](size_t k, const std::string& m) {
                if (m != "init_from") return;  // formats, sizes, data: not ours to read
                image.text = text(k).c_str();
                children(k, [&](size_t r, const std::string& e) {
                    // A `ref` child overrides the text of its `init_from`. With several
                    // `init_from`, the last one read wins.
                    if (e == "ref") image.text = text(r).c_str();
                });
            });
            m_images.push_back(image);
        });
    }

    // A document gives one effect: its library's first. The record's id and name are that
    // effect's, and no later effect adds techniques or parameters to it.
    void readLibrary(size_t i) {
        children(i, [&](size_t j, const std::string& n) {
            if (n != "effect") return skip(j);
            if (m_haveEffect) {
                logLine("COLLADA skipping effect %s (a document gives its first effect)\n", attribute(j, "id"));
                return;
            }
            m_haveEffect = true;
            readEffect(j);
        });
    }

    // A `newparam` of the effect or of its profile: a parameter, or a COLLADA 1.4 `surface`,
    // which samplers name as their source.
    void readNewparam(size_t i) {
        bool surface = false;
        children(i, [&](size_t j, const std::string& n) {
            if (n != "surface") return;
            surface = true;
            NamedText s{attribute(i, "sid"), std::string(), m_nodes[j].line};
            children(j, [&](size_t k, const std::string& m) {
                if (m == "init_from") s.text = text(k).c_str();
            });
            m_surfaces.push_back(s);
        });
        // Only a newparam without a surface adds a parameter, so surfaces never appear in
        // record.parameters.
        if (!surface) m_record.parameters.push_back(readParameter(i));
    }

    // Effect-level and profile-level newparams go to the same parameter list.
    void readEffect(size_t i) {
        m_record.id = attribute(i, "id");
        m_record.name = attribute(i, "name");
        children(i, [&](size_t j, const std::string& n) {
            if (n == "asset")
                readAsset(j);
            else if (n == "newparam")
                readNewparam(j);
            else if (n == "profile_CG")
                readProfile(j);
            else if (n == "profile_GLSL")
                return;  // the other driver's profile: skipped without a word
            else if (n == "annotate")
                m_record.annotations.push_back(readAnnotation(j));
            else
                skip(j);
        });
    }

    // An annotation keeps only the text of `string` children; with several, the last one wins.
    SParameter readAnnotation(size_t i) {
        SParameter a;
        a.name = attribute(i, "name");
        children(i, [&](size_t j, const std::string& n) {
            if (n == "string")
                a.text = text(j);
            else
                skip(j);
        });
        return a;
    }

    SParameter readParameter(size_t i) {
        SParameter p;
        p.name = attribute(i, "sid");
        children(i, [&](size_t j, const std::string& n) {
            if (n == "semantic") {
                p.semantic = text(j);
            } else if (n == "annotate") {
                p.annotations.push_back(readAnnotation(j));
            } else if (const s32 type = lookup(kValueTypes, n)) {
                p.type = type;
                p.text = text(j);
            } else if (const s32 sampler = lookup(kSamplerTypes, n)) {
                p.type = sampler;
                readSampler(j, p);
            } else {
                skip(j);  // usertype included
            }
        });
        return p;
    }

    // Reads the sampler's fields into p.
    void readSampler(size_t i, SParameter& p) {
        children(i, [&](size_t j, const std::string& n) {
            if (n == "instance_image")
                p.imageUrl = attribute(j, "url");
            else if (n == "wrap_s")
                p.wrapS = text(j);
            else if (n == "wrap_t")
                p.wrapT = text(j);
            else if (n == "wrap_p")
                p.wrapP = text(j);
            else if (n == "minfilter")
                p.minFilter = text(j);
            else if (n == "magfilter")
                p.magFilter = text(j);
            else if (n == "mipfilter")
                p.mipFilter = text(j);
            else if (n == "source")  // COLLADA 1.4: the surface parameter
                m_samplers.push_back({m_record.parameters.size(), text(j).c_str(), m_nodes[j].line});
            else
                skip(j);
        });
    }

    void readProfile(size_t i) {
        children(i, [&](size_t j, const std::string& n) {
            // An include without sid or url fails through required, but is still added.
            if (n == "include") {
                SInclude inc;
                inc.sid = required(j, "sid");
                inc.url = required(j, "url");
                m_record.includes.push_back(inc);
            } else if (n == "technique") {
                readTechnique(j);
            } else if (n == "newparam") {  // COLLADA 1.4: parameters of the profile
                readNewparam(j);
            } else if (n == "code") {  // COLLADA 1.4: shader source inside the document
                // Only the sid of a code block is kept, so resolveReferences can report an import
                // that names it.
                m_codes.push_back({attribute(j, "sid"), std::string(), m_nodes[j].line});
            } else {
                skip(j);
            }
        });
    }

    void readTechnique(size_t i) {
        // The index is taken before the push and passed down, so imports can find the technique
        // later.
        const u32 index = m_record.techniques.size();
        m_record.techniques.push_back(STechnique());
        STechnique& t = m_record.techniques[index];  // nothing else is added to the list meanwhile
        t.name = attribute(i, "sid");
        children(i, [&](size_t j, const std::string& n) {
            if (n == "pass") {
                t.passes.push_back(SPass());
                readPass(j, index, t.passes.size() - 1, t.passes.getLast());
            } else if (n == "annotate") {
                t.annotations.push_back(readAnnotation(j));
            } else {
                skip(j);
            }
        });
    }

    // Reads both forms: the 1.5 states, evaluate and program children, and the 1.4 shaders,
    // evaluate entries and states written straight into the pass.
    void readPass(size_t i, u32 technique, u32 passIndex, SPass& pass) {
        pass.name = attribute(i, "sid");
        children(i, [&](size_t j, const std::string& n) {
            if (n == "states") {
                readStates(j, pass);
            } else if (n == "evaluate") {
                readEvaluate(j, pass);
            } else if (n == "program") {
                children(j, [&](size_t k, const std::string& m) {
                    if (m != "shader") return skip(k);
                    pass.shaders.push_back(SShader());
                    readShader(k, technique, passIndex, pass.shaders.size() - 1, pass.shaders.getLast());
                });
            } else if (n == "annotate") {
                pass.annotations.push_back(readAnnotation(j));
            } else if (n == "shader") {  // COLLADA 1.4: shaders straight in the pass
                pass.shaders.push_back(SShader());
                readShader14(j, technique, passIndex, pass.shaders.size() - 1, pass.shaders.getLast());
            } else if (isEvaluateEntry(n)) {  // COLLADA 1.4: targets, clears and draw in the pass
                readEvaluateEntry(j, n, pass);
            } else if (isPassState(n)) {  // COLLADA 1.4: render states in the pass
                readState(j, n, pass);
            } else {
                skip(j);
            }
        });
    }

    // The attributes "value", "param", "index" and the child elements `value` and `param`.
    void readStateFields(size_t i, SState& s) {
        s.value = attribute(i, "value");
        s.paramRef = attribute(i, "param");
        s.index = intAttribute(i, "index");
        children(i, [&](size_t j, const std::string& n) {
            if (n == "value")
                s.value = text(j);
            else if (n == "param")
                s.paramRef = text(j);
            else
                skip(j);
        });
        // Any parameter reference is queued under the element's name, such as "texture2D", to be
        // checked against the parameters after the walk.
        if (!s.paramRef.empty()) m_params.push_back({m_nodes[i].name, s.paramRef.c_str(), m_nodes[i].line});
    }

    void readStates(size_t i, SPass& pass) {
        children(i, [&](size_t j, const std::string& n) { readState(j, n, pass); });
    }

    // Every state except blend_func becomes one SState named after its element.
    void readState(size_t j, const std::string& n, SPass& pass) {
        if (n != "blend_func") {
            SState s;
            s.name = n.c_str();
            readStateFields(j, s);
            pass.states.push_back(s);
            return;
        }
        // blend_func becomes two states, "blend_func src" and "blend_func dest", the names
        // getPassBaseMaterial looks up. Other children are skipped.
        children(j, [&](size_t k, const std::string& m) {
            if (m != "src" && m != "dest") return skip(k);
            SState s;
            s.name = ("blend_func " + m).c_str();
            readStateFields(k, s);
            pass.states.push_back(s);
        });
    }

    static bool isEvaluateEntry(const std::string& n) {
        return n == "color_target" || n == "depth_target" || n == "stencil_target" || n == "color_clear" ||
               n == "depth_clear" || n == "stencil_clear" || n == "draw";
    }

    void readEvaluate(size_t i, SPass& pass) {
        children(i, [&](size_t j, const std::string& n) { readEvaluateEntry(j, n, pass); });
    }

    // Color and depth targets keep their index, a `param` reference (queued for checking) or an
    // `instance_image` URL, in the same paramRef field. The URL is not checked. Clears, the
    // stencil target and draw keep their index and text.
    void readEvaluateEntry(size_t j, const std::string& n, SPass& pass) {
        {
            SEvaluate e;
            e.name = n.c_str();
            if (n == "color_target" || n == "depth_target") {
                e.index = intAttribute(j, "index");
                children(j, [&](size_t k, const std::string& m) {
                    if (m == "param") {
                        e.paramRef = required(k, "ref");
                        m_params.push_back({n, e.paramRef.c_str(), m_nodes[k].line});
                    } else if (m == "instance_image") {
                        e.paramRef = attribute(k, "url");
                    } else {
                        skip(k);
                    }
                });
            } else if (n == "stencil_target" || n == "color_clear" || n == "depth_clear" || n == "stencil_clear" ||
                       n == "draw") {
                e.index = intAttribute(j, "index");
                e.value = text(j);
            } else {
                // Reachable from readEvaluate, which passes every child name through.
                return skip(j);
            }
            pass.evaluates.push_back(e);
        }
    }

    // COLLADA 1.4: `compiler_target` (a CG profile such as "arbvp1" gives the stage's
    // vs_2_0 or ps_2_0), `name` with the entry point as text and the include or code it is in
    // as "source", `bind` as `bind_uniform`.
    void readShader14(size_t i, u32 technique, u32 pass, u32 shaderIndex, SShader& s) {
        // An unknown or absent stage becomes 0, which the builder skips.
        s.stage = lookup(kStages, attribute(i, "stage"));
        s.target = KE_TARGET_UNKNOWN;
        bool targetGiven = false;
        children(i, [&](size_t j, const std::string& n) {
            if (n == "compiler_target") {
                targetGiven = true;
                s.target = lookup(kTargets, text(j).c_str());
            } else if (n == "name") {
                s.entry = text(j);
                // sourceFile holds the reference until resolveReferences replaces it with the
                // include's url.
                const char* source = required(j, "source");
                s.sourceFile = source;
                m_imports.push_back({technique, pass, shaderIndex, source, m_nodes[j].line});
            } else if (n == "bind") {
                readBind(j, s);
            } else {
                skip(j);
            }
        });
        // An unrecognised target means vs_2_0 or ps_2_0, by stage. For example, "arbvp1" on a
        // VERTEX shader gives vs_2_0. Without a compiler_target element, the target stays unknown.
        if (s.target == KE_TARGET_UNKNOWN && targetGiven) {
            if (s.stage == KE_STAGE_VERTEX) s.target = KE_TARGET_VS_2_0;
            if (s.stage == KE_STAGE_FRAGMENT) s.target = KE_TARGET_PS_2_0;
        }
    }

    void readShader(size_t i, u32 technique, u32 pass, u32 shaderIndex, SShader& s) {
        s.stage = lookup(kStages, attribute(i, "stage"));
        s.target = KE_TARGET_UNKNOWN;  // until a `compiler` element gives one
        children(i, [&](size_t j, const std::string& n) {
            if (n == "sources") {
                s.entry = attribute(j, "entry");
                children(j, [&](size_t k, const std::string& m) {
                    if (m == "inline") {
                        s.inlines.push_back(text(k));
                    } else if (m == "import") {
                        // Each import is queued, so with several imports the last one resolved
                        // sets the file.
                        const char* ref = required(k, "ref");
                        s.sourceFile = ref;
                        m_imports.push_back({technique, pass, shaderIndex, ref, m_nodes[k].line});
                    } else {
                        skip(k);
                    }
                });
            } else if (n == "compiler") {
                // An unknown compiler target gives 0 from lookup.
                s.target = lookup(kTargets, attribute(j, "target"));
            } else if (n == "bind_uniform") {
                readBind(j, s);
            } else {
                skip(j);
            }
        });
    }

    // A bind takes its value from the effect parameter its `param` names; a bind without one
    // (a value given in place) is not read.
    void readBind(size_t i, SShader& s) {
        SParameter b;
        b.name = attribute(i, "symbol");
        bool hasParam = false;
        children(i, [&](size_t j, const std::string& n) {
            if (n != "param") return skip(j);
            hasParam = true;
            // The bind's text holds the parameter reference; with several `param` children, the
            // last one wins.
            b.text = required(j, "ref");
            m_params.push_back({"bind_uniform", b.text.c_str(), m_nodes[j].line});
        });
        if (hasParam) s.binds.push_back(b);
    }

    // ---- references resolved after the walk -----------------------------------------------------

    void resolveReferences() {
        for (const PendingImport& p : m_imports) {
            const SInclude* found = nullptr;
            // Includes are searched first, so an include and a code block with the same sid
            // resolve to the include.
            for (u32 k = 0; k < m_record.includes.size() && !found; ++k)
                if (p.ref == m_record.includes[k].sid.c_str()) found = &m_record.includes[k];
            for (const NamedText& code : m_codes)
                if (!found && code.name == p.ref) {
                    // Shaders are compiled from files: source written into the document is not.
                    m_error = "<code sid=\"" + p.ref + "\"> (shader source inside the document) is not supported: "
                              "put the shader in a file named by an <include>";
                    m_errorLine = code.line;
                    return;
                }
            if (!found) {
                m_error = "COLLADA missing include reference for source ref '" + p.ref + "' in <import>";
                m_errorLine = p.line;
                return;
            }
            // The import reference is replaced by the include's url, which the builder reads as
            // the shader file.
            m_record.techniques[p.technique].passes[p.pass].shaders[p.shader].sourceFile = found->url;
        }
        for (const PendingSampler& p : m_samplers) {
            const NamedText* surface = nullptr;
            // The first surface with the given sid is used; the image is then looked up by that
            // surface's text.
            for (const NamedText& t : m_surfaces)
                if (!surface && t.name == p.surface) surface = &t;
            if (!surface) {
                m_error = "<source> names the surface '" + p.surface + "', which no <newparam> declares";
                m_errorLine = p.line;
                return;
            }
            const NamedText* image = nullptr;
            for (const NamedText& t : m_images)
                if (!image && t.name == surface->text) image = &t;
            if (!image || image->text.empty()) {
                m_error = "<surface> '" + surface->name + "' names the image '" + surface->text +
                          "', which no <image> of library_images gives a file";
                m_errorLine = surface->line;
                return;
            }
            // Sets the image file on the parameter recorded when its source was read.
            if (p.parameter < m_record.parameters.size()) m_record.parameters[p.parameter].imageUrl = image->text.c_str();
        }
        for (const PendingParam& p : m_params) {
            bool found = false;
            for (u32 k = 0; k < m_record.parameters.size() && !found; ++k)
                found = p.ref == m_record.parameters[k].name.c_str();
            if (!found) {
                m_error = "<" + p.element + "> names the parameter '" + p.ref + "', which no <newparam> declares";
                m_errorLine = p.line;
                return;
            }
        }
    }

    const std::vector<XmlNode>& m_nodes;
    SEffectRecord& m_record;
    const char* m_path;
    std::vector<PendingImport> m_imports;
    std::vector<PendingParam> m_params;
    std::vector<PendingSampler> m_samplers;
    // Each list is searched linearly by name in resolveReferences.
    std::vector<NamedText> m_surfaces;  // sid, image id
    std::vector<NamedText> m_images;    // id, file
    std::vector<NamedText> m_codes;     // sid
    // Set by the first effect so later ones are skipped.
    bool m_haveEffect = false;
    std::string m_error;
    int m_errorLine = 0;
};

}  // namespace

// ---- the loader ---------------------------------------------------------------------------------

bool CKeEffectDefLoaderCollada::isLoadableFile(const c8* fileName) const {
    // The extension alone decides whether the file is offered to this loader.
    return keHasExtension(fileName, "dae") || keHasExtension(fileName, "xml");
}

IKeEffectDef* CKeEffectDefLoaderCollada::createEffectDef(KeEffectFileReader reader, const c8* absolutePath,
                                                         const CKeMacro*, bool targetIsOpenGL, core::stringc& error) {
    const char* path = absolutePath ? absolutePath : "";
    // With no reader given, the whole file is read with keReadWholeFile. Any read failure is
    // reported as "File Not Found".
    if (!reader) reader = &keReadWholeFile;
    std::string data;
    if (!reader(path, data)) {
        setError(error, path, 0, "File Not Found");
        return nullptr;
    }
    return createFromText(data.data(), data.size(), path, targetIsOpenGL, error);
}

CKeEffectDefCollada* CKeEffectDefLoaderCollada::createFromText(const char* data, size_t size, const c8* absolutePath,
                                                               bool targetIsOpenGL, core::stringc& error) {
    // error is cleared first, so it is empty whenever a definition is returned.
    error = "";
    const char* path = absolutePath ? absolutePath : "";
    XmlDocument doc;
    // Null data is parsed as an empty buffer.
    if (!parseDocument(data ? data : "", data ? size : 0, path, doc, error)) return nullptr;
    auto* def = new CKeEffectDefCollada(path, targetIsOpenGL);
    // The Reading fills the new definition's record in place. On failure, the definition is
    // dropped rather than returned half-filled.
    if (!Reading(doc, def->record(), path).run(error)) {
        def->drop();
        return nullptr;
    }
    return def;
}

}  // namespace kolm
