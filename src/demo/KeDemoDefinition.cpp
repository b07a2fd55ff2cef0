/*
 * Turns a demo's ini description into a DemoDefinition. It first reads the setup directories, then
 * treats each section whose name contains "part" as a part: its time, music, palette, scene file
 * and camera range, plus numbered extras, shaders and faders. Sections and keys that nothing reads
 * are then reported as warnings. Once the scenes are loaded, keDemoApplyTimingRules must run with
 * each part's scene music. It fills in missing part times and takes over music named by a scene.
 * The remaining helpers build music file names, loading percentages and joined paths.
 */
#include "demo/KeDemoDefinition.h"

#include "core/KeError.h"
#include "files/KeIni.h"

#include <iniparser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kolm {
namespace {

// Copies at most capacity - 1 characters and always terminates.
void copyText(char* out, int capacity, const char* text) {
    // A null text gives an empty string. Longer text is cut by snprintf, which still terminates
    // the result within `capacity`.
    std::snprintf(out, static_cast<size_t>(capacity), "%s", text ? text : "");
}

// "<section>:<key>" (keys are short; a section name longer than the buffer cannot match).
struct KeyName {
    // Names are cut at 255 characters. A cut name matches no ini entry, so that key reads as
    // absent.
    char text[256];
    KeyName(const char* section, const char* key) { std::snprintf(text, sizeof text, "%s:%s", section, key); }
    // For example, section "part1", kind "shader", n 2 and key "time" give "part1:shader.2.time".
    KeyName(const char* section, const char* kind, int n, const char* key) {
        std::snprintf(text, sizeof text, "%s:%s.%d.%s", section, kind, n, key);
    }
};

// iniparser_find_entry only asks whether the entry exists, so a key with an empty value still
// counts as present.
bool has(dictionary* ini, const KeyName& k) { return iniparser_find_entry(ini, k.text) != 0; }
// iniparser returns `def` when the key is missing.
int getInt(dictionary* ini, const KeyName& k, int def) { return iniparser_getint(ini, k.text, def); }
// A missing key gives "" rather than null, so callers can copy or scan the result directly.
const char* getText(dictionary* ini, const KeyName& k) { return iniparser_getstring(ini, k.text, ""); }

// Fields not set here keep the values that keDemoReadIni's reset gave them. A time of -1 means "no
// time" and is resolved later by keDemoApplyTimingRules.
void readPart(dictionary* ini, const char* section, DemoPart* p) {
    copyText(p->name, KE_DEMO_NAME, section);
    p->time = getInt(ini, KeyName(section, "time"), -1);
    p->timeReset = getInt(ini, KeyName(section, "timereset"), 0);
    // start is where the part's scene time 0 lies on the demo time line. A time-reset part
    // restarts the line at 0, so time 5000 with timereset 1 gives start 0.
    p->start = p->timeReset ? 0 : p->time;
    copyText(p->music, KE_DEMO_TEXT, getText(ini, KeyName(section, "music")));
    copyText(p->palette, KE_DEMO_TEXT, getText(ini, KeyName(section, "palette")));
    // Only the first channel key present is used, in the order r, g, b. Any later ones are
    // ignored.
    static const char* const kChannels[3] = {"palette.r", "palette.g", "palette.b"};
    for (int c = 0; c < 3; ++c) {
        const KeyName k(section, kChannels[c]);
        if (has(ini, k)) {
            p->paletteChannel = c;
            p->paletteValue = getInt(ini, k, -1);
            break;
        }
    }
    copyText(p->directory, KE_DEMO_TEXT, getText(ini, KeyName(section, "directory")));
    copyText(p->filename, KE_DEMO_TEXT, getText(ini, KeyName(section, "filename")));
    // If the value is empty, sscanf matches nothing and both fields keep their defaults. If it
    // holds only one number, only cameraNear is set.
    std::sscanf(getText(ini, KeyName(section, "camerarange")), "%f %f", &p->cameraNear, &p->cameraFar);
    p->reuseObjects = getInt(ini, KeyName(section, "reuseobjects"), 0);
    p->flushObjects = getInt(ini, KeyName(section, "flushobjects"), 0);

    // Every number from 0 to KE_DEMO_KEY_NUMBERS - 1 is tried, so gaps in the numbering are
    // allowed. Entries beyond KE_DEMO_MAX_EXTRAS are dropped. An extra needs both its directory
    // and its filename.
    for (int n = 0; n < KE_DEMO_KEY_NUMBERS && p->extraCount < KE_DEMO_MAX_EXTRAS; ++n) {
        const KeyName dir(section, "extra", n, "directory");
        const KeyName file(section, "extra", n, "filename");
        if (!has(ini, dir) || !has(ini, file)) continue;
        DemoExtra& e = p->extras[p->extraCount++];
        copyText(e.directory, KE_DEMO_TEXT, getText(ini, dir));
        copyText(e.filename, KE_DEMO_TEXT, getText(ini, file));
        e.time = getInt(ini, KeyName(section, "extra", n, "time"), 0);
        e.length = getInt(ini, KeyName(section, "extra", n, "length"), 0);
        e.reuseObjects = getInt(ini, KeyName(section, "extra", n, "reuseobjects"), 0);
        e.flushObjects = getInt(ini, KeyName(section, "extra", n, "flushobjects"), 0);
    }
    for (int n = 0; n < KE_DEMO_KEY_NUMBERS && p->shaderCount < KE_DEMO_MAX_SHADERS; ++n) {
        const KeyName name(section, "shader", n, "name");
        if (!has(ini, name)) continue;
        DemoShader& s = p->shaders[p->shaderCount++];
        copyText(s.name, KE_DEMO_TEXT, getText(ini, name));
        s.time = getInt(ini, KeyName(section, "shader", n, "time"), 0);
        s.length = getInt(ini, KeyName(section, "shader", n, "length"), 0);
    }
    for (int n = 0; n < KE_DEMO_KEY_NUMBERS && p->faderCount < KE_DEMO_MAX_FADERS; ++n) {
        const KeyName time(section, "fader", n, "time");
        // A fader whose time is missing or -1 is skipped and does not take a slot.
        if (!has(ini, time) || getInt(ini, time, -1) == -1) continue;
        DemoFader& f = p->faders[p->faderCount++];
        f.time = getInt(ini, time, 0);
        // If fadein is absent or -1, the fader fades out; any other value makes it fade in.
        f.fadeOut = getInt(ini, KeyName(section, "fader", n, "fadein"), -1) == -1 ? 1 : 0;
        f.length = getInt(ini, KeyName(section, "fader", n, "length"), 1000);
        f.fadeLength = getInt(ini, KeyName(section, "fader", n, "fadelength"), 1000);
        // Only the low 24 bits are kept; for example, 0x1FF0000 becomes 0xFF0000.
        f.color = static_cast<uint32_t>(getInt(ini, KeyName(section, "fader", n, "color"), 0)) & 0xFFFFFFu;
    }
}

// Whether a part section's key (lower case, as the ini reader keeps them) is one the part reads.
bool partKey(const char* key) {
    // This list must stay in step with the plain keys that readPart reads; otherwise valid keys
    // are reported as unread.
    static const char* const kPlain[] = {"time",      "timereset", "music",    "palette",     "palette.r",
                                         "palette.g", "palette.b", "directory", "filename",   "camerarange",
                                         "reuseobjects", "flushobjects"};
    for (const char* k : kPlain)
        if (!std::strcmp(key, k)) return true;
    // "<kind>.<n>.<field>" with n from 0 to KE_DEMO_KEY_NUMBERS - 1, written without leading zeros.
    static const struct {
        const char* kind;
        const char* fields[6];
    } kNumbered[] = {
        {"extra", {"directory", "filename", "time", "length", "reuseobjects", "flushobjects"}},
        {"shader", {"name", "time", "length"}},
        {"fader", {"time", "fadein", "length", "fadelength", "color"}},
    };
    // A key such as "shader.3.time" matches kind "shader", number 3 and field "time".
    for (const auto& kind : kNumbered) {
        const size_t n = std::strlen(kind.kind);
        if (std::strncmp(key, kind.kind, n) != 0 || key[n] != '.') continue;
        const char* p = key + n + 1;
        char* end = nullptr;
        const long number = std::strtol(p, &end, 10);
        // Rejects numbers out of range and spellings that readPart's "%d" keys never produce, such
        // as "extra.01.time", "extra.+1.time" and "extra.-0.time".
        if (end == p || *end != '.' || number < 0 || number >= KE_DEMO_KEY_NUMBERS || (*p == '0' && end - p > 1) ||
            *p == '+' || *p == '-')
            return false;
        // The field arrays shorter than six end in null entries, which the `field &&` test skips.
        for (const char* field : kind.fields)
            if (field && !std::strcmp(end + 1, field)) return true;
        // Once a kind has matched, an unknown field is rejected without trying the other kinds.
        return false;
    }
    return false;
}

// Keys and sections that nothing reads are mistakes the demo would otherwise hide
// ("shader.0.lenght" leaves the shader on for no time at all): each is a warning.
void warnUnreadKeys(dictionary* ini) {
    const int sections = iniparser_getnsec(ini);
    for (int i = 0; i < sections; ++i) {
        const char* section = iniparser_getsecname(ini, i);
        if (!section) continue;
        const bool setup = !std::strcmp(section, "setup");
        // Sections that keDemoReadIni would not read as parts get one warning each; their keys are
        // not checked.
        if (!setup && !std::strstr(section, "part")) {
            printMessage(KE_WARN, "Demo section [%s] is not read: parts are sections whose name holds \"part\"",
                         section);
            continue;
        }
        const int count = iniparser_getsecnkeys(ini, section);
        if (count <= 0) continue;
        // iniparser_getseckeys fills in full "section:key" names, one per key counted above.
        std::vector<const char*> keys(size_t(count), nullptr);
        if (!iniparser_getseckeys(ini, section, keys.data())) continue;
        // For section "part1" the prefix is 6 characters, so "part1:time" leaves "time".
        const size_t prefix = std::strlen(section) + 1;  // "<section>:"
        for (const char* full : keys) {
            if (!full || std::strlen(full) < prefix) continue;
            const char* key = full + prefix;
            // In [setup], only the three directory keys that keDemoReadIni reads are known.
            const bool known = setup ? !std::strcmp(key, "musicdirectory") || !std::strcmp(key, "palettedirectory") ||
                                           !std::strcmp(key, "shadersdirectory")
                                     : partKey(key);
            if (!known) printMessage(KE_WARN, "Demo section [%s]: key '%s' is not read", section, key);
        }
    }
}

// The nearest earlier part with a music, or -1; `passedReset` tells whether a part walked past
// on the way has timeReset.
int previousMusicPart(const DemoDefinition& def, int index, bool* passedReset) {
    *passedReset = false;
    // The search stops at the first earlier part that has a music. passedReset covers only the
    // parts strictly between: for music in part 0, timereset in part 1 and index 2, it returns 0
    // with passedReset true.
    for (int j = index - 1; j >= 0; --j) {
        if (def.parts[j].music[0]) return j;
        if (def.parts[j].timeReset) *passedReset = true;
    }
    return -1;
}

}  // namespace

// The definition is reset so that every count starts at zero. Sections are taken in iniparser's
// order, and parts beyond KE_DEMO_MAX_PARTS are ignored without a message.
int keDemoReadIni(DemoDefinition* def, dictionary* ini) {
    *def = DemoDefinition();
    copyText(def->musicDirectory, KE_DEMO_TEXT, iniparser_getstring(ini, "setup:musicdirectory", ""));
    copyText(def->paletteDirectory, KE_DEMO_TEXT, iniparser_getstring(ini, "setup:palettedirectory", ""));
    copyText(def->shadersDirectory, KE_DEMO_TEXT, iniparser_getstring(ini, "setup:shadersdirectory", ""));
    const int sections = iniparser_getnsec(ini);
    for (int i = 0; i < sections && def->partCount < KE_DEMO_MAX_PARTS; ++i) {
        const char* section = iniparser_getsecname(ini, i);
        // "setup" does not contain "part", so it is never read as a part.
        if (!section || !std::strstr(section, "part")) continue;
        readPart(ini, section, &def->parts[def->partCount++]);
    }
    if (def->partCount == 0) {
        reportError("No parts!");
        return -1;
    }
    // Warnings are given only once the definition has at least one part.
    warnUnreadKeys(ini);
    return 0;
}

// def is reset before the path is checked, so every failure leaves an empty definition.
int keDemoReadFile(DemoDefinition* def, const char* path) {
    *def = DemoDefinition();
    if (!path || !*path) {
        reportError("Fail to load %s", path ? path : "");
        return -1;
    }
    dictionary* ini = keIniLoad(path);
    if (!ini) {
        reportError("Fail to parse ini");
        return -1;
    }
    const int result = keDemoReadIni(def, ini);
    // Parts hold copies of the texts, so the dictionary can be freed here.
    iniparser_freedict(ini);
    return result;
}

// Keeps what follows the last '/', '\\' or ':', drops the last extension and appends ".mp3". For
// example, "C:\\m\\song.ogg" gives "song.mp3" and "track" gives "track.mp3".
void keDemoSceneMusicName(const char* file, char* out, int capacity) {
    const char* base = file ? file : "";
    for (const char* c = base; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') base = c + 1;
    const char* dot = std::strrchr(base, '.');
    const int length = dot ? static_cast<int>(dot - base) : static_cast<int>(std::strlen(base));
    std::snprintf(out, static_cast<size_t>(capacity), "%.*s.mp3", length, base);
}

// scenes must have an entry for each part index, since entry i is read for part i.
int keDemoApplyTimingRules(DemoDefinition* def, const DemoSceneMusic* scenes) {
    for (int i = 0; i < def->partCount; ++i) {
        DemoPart& p = def->parts[i];
        const bool sceneHasMusic = scenes[i].file && scenes[i].file[0];
        char sceneMusic[KE_DEMO_TEXT] = {};
        if (sceneHasMusic) keDemoSceneMusicName(scenes[i].file, sceneMusic, KE_DEMO_TEXT);
        bool passedReset = false;
        const int prev = previousMusicPart(*def, i, &passedReset);
        // A part without a time begins where its scene's music offset lies in the previous music.
        // With the previous music part starting at 20000 and an offset of 15000, time and start
        // become 35000.
        if (p.time == -1) {
            if (p.music[0]) {
                reportError("Part %s: no time, but music specified in the part, impossible to determine time begin of the part", p.name);
                return -1;
            }
            if (!sceneHasMusic) {
                reportError("Part %s: no time, and no music specified in scene, impossible to determine time begin of the part", p.name);
                return -1;
            }
            if (passedReset) {
                reportError("Part %s: timereset no supported before a part that has a music within the scene", p.name);
                return -1;
            }
            if (prev < 0) {
                reportError("Part %s: when no time in part and a music in the scene, there must be a music before", p.name);
                return -1;
            }
            if (std::strcmp(sceneMusic, def->parts[prev].music) != 0) {
                reportError("Part %s: when no time in part, the music in the scene must be the same than the previous music", p.name);
                return -1;
            }
            // Adding the previous part's start puts the offset into the same time line, and this
            // holds only when no reset lies between them, which the checks above ensure.
            p.time = p.start = scenes[i].offsetMs + def->parts[prev].start;
        } else if (!p.music[0] && sceneHasMusic) {
            if (passedReset) {
                reportError("Part %s: timereset no supported before a part that has a music within the scene", p.name);
                return -1;
            }
            if (prev >= 0 && std::strcmp(sceneMusic, def->parts[prev].music) == 0) {
                reportError("Part %s: music within the scene, with a time in the part :the music must not be the same music than previous", p.name);
                return -1;
            }
            if (scenes[i].offsetMs != 0) {
                reportError("Part %s: music within the scene, with a time in the part :the music offset within the scene must be zero", p.name);
                return -1;
            }
            copyText(p.music, KE_DEMO_TEXT, sceneMusic);
        }
    }
    return 0;
}

// Gives the overall percentage while part i of n is p percent loaded. For p 50, i 1 and n 4: (500
// + 1000) × 100 / 4000 = 37, truncated by integer division.
int keDemoLoadingPercent(int p, int i, int n) {
    if (n <= 0) return 0;
    return (p * 1000 / 100 + i * 1000) * 100 / (n * 1000);
}

// An empty or null directory gives the name alone. The result is cut to capacity.
void keDemoJoinPath(const char* directory, const char* name, char* out, int capacity) {
    if (directory && *directory)
        std::snprintf(out, static_cast<size_t>(capacity), "%s/%s", directory, name ? name : "");
    else
        std::snprintf(out, static_cast<size_t>(capacity), "%s", name ? name : "");
}

}  // namespace kolm
