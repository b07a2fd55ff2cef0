// Contents: loading and freeing; the frame (part switch, extras, camera shaders, faders);
// the real-time and capture loops.
#include "demo/KeDemoPlayer.h"

#include "core/KeError.h"
#include "demo/KeDemoCapture.h"
#include "kf/kfile.h"
#include "platform/KeVideoEncoder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>

namespace kolm {
namespace {

// Capacity of every path buffer built here.
constexpr int KE_DEMO_PATH = 4096;

// The sum is taken in 64 bits, so a large time plus a large length cannot overflow int32.
int64_t windowEnd(int32_t time, int32_t length) { return static_cast<int64_t>(time) + length; }
// The window is half-open. For time 1000 and length 500, b 1499 lies inside and 1500 does not. A
// length of 0 is never inside.
bool inWindow(int64_t b, int32_t time, int32_t length) { return time <= b && b < windowEnd(time, length); }

// Each scene, and then each of its extras, goes into the next scene slot. The ID bases advance by
// the counts of what was loaded, so objects, lights, emitters, cube maps and camera shaders of
// different scenes do not share IDs.
int loadScenes(DemoDefinition& def, const std::string& demoDir, DemoIdAllocator& ids, IKeDemoBackend& be) {
    for (int i = 0; i < def.partCount; ++i) {
        DemoPart& p = def.parts[i];
        if (!p.filename[0]) continue;
        // The directory is set again before each load because enterDirectory moves it into a
        // part's subdirectory.
        be.setDirectory(demoDir.c_str());
        if (p.directory[0]) be.enterDirectory(p.directory);
        DemoIdBases bases{ids.object, ids.light, ids.emitter, ids.cubeMap, ids.cameraShader};
        const int r = be.loadScene(p.filename, ids.sceneSlot, bases, p.reuseObjects != 0, p.directory, false, i,
                                   def.partCount);
        // loadScene returns 1 when the user stopped loading; any other nonzero value is a failure.
        if (r == 1) return -1;  // the user stopped loading: no message
        if (r != 0) {
            reportError("Fail to load scene %s", p.filename);
            return -1;
        }
        // The bases are recorded before the allocator advances, so they point at the first IDs of
        // this scene.
        p.sceneSlot = ids.sceneSlot;
        p.objectBase = ids.object;
        p.lightBase = ids.light;
        p.emitterBase = ids.emitter;
        p.cubeMapBase = ids.cubeMap;
        const DemoSceneCounts c = be.sceneCounts(ids.sceneSlot);
        ids.sceneSlot += 1;
        ids.object += c.objects;
        ids.light += c.lights;
        ids.emitter += c.emitters;
        ids.cubeMap += c.cubeMaps;
        ids.cameraShader += c.cameraShaders;

        for (int x = 0; x < p.extraCount; ++x) {
            DemoExtra& e = p.extras[x];
            be.setDirectory(demoDir.c_str());
            if (e.directory[0]) be.enterDirectory(e.directory);
            DemoIdBases eb{ids.object, ids.light, ids.emitter, ids.cubeMap, ids.cameraShader};
            // Extras are loaded with the extra flag set and part index -1, in contrast to the
            // part's own scene.
            const int er = be.loadScene(e.filename, ids.sceneSlot, eb, e.reuseObjects != 0, e.directory, true, -1,
                                        def.partCount);
            if (er == 1) return -1;
            if (er != 0) {
                reportError("Fail to load in scene %s the extra id=%d %s", p.filename, x, e.filename);
                return -1;
            }
            e.sceneSlot = ids.sceneSlot;
            e.objectBase = ids.object;
            e.lightBase = ids.light;
            e.emitterBase = ids.emitter;
            e.cubeMapBase = ids.cubeMap;
            const DemoSceneCounts ec = be.sceneCounts(ids.sceneSlot);
            ids.sceneSlot += 1;
            ids.object += ec.objects;
            ids.light += ec.lights;
            ids.emitter += ec.emitters;
            ids.cubeMap += ec.cubeMaps;
            ids.cameraShader += ec.cameraShaders;
        }
    }
    return 0;
}

// Every part that has a music gets its own music ID and load. The path is joined to the setup's
// music directory relative to the demo folder. This must run after keDemoApplyTimingRules, which
// can give parts the music named by their scene.
int loadMusics(DemoDefinition& def, const std::string& demoDir, DemoIdAllocator& ids, IKeDemoBackend& be) {
    for (int i = 0; i < def.partCount; ++i) {
        DemoPart& p = def.parts[i];
        if (!p.music[0]) continue;
        be.setDirectory(demoDir.c_str());
        char path[KE_DEMO_PATH];
        keDemoJoinPath(def.musicDirectory, p.music, path, sizeof path);
        const int id = ids.music++;
        if (be.loadMusic(path, id) != 0) {
            reportError("Fail to load music %s", p.music);
            return -1;
        }
        p.musicId = id;
    }
    return 0;
}

// Distinct shader names (without regard to case, first occurrence first), each loaded once
// under the next camera shader ID. When one fails, the ones loaded before it are freed again
// and the demo plays without shaders.
void loadShaders(DemoDefinition& def, const std::string& demoDir, DemoIdAllocator& ids, IKeDemoBackend& be) {
    // These point into the parts' own shader names and stay valid as long as def does. Names past
    // KE_DEMO_MAX_SHADER_NAMES are dropped, and their entries get no ID here.
    const char* names[KE_DEMO_MAX_SHADER_NAMES];
    int count = 0;
    for (int i = 0; i < def.partCount; ++i) {
        for (int s = 0; s < def.parts[i].shaderCount; ++s) {
            const char* name = def.parts[i].shaders[s].name;
            bool seen = false;
            for (int n = 0; n < count && !seen; ++n) seen = strcasecmp(names[n], name) == 0;
            if (!seen && count < KE_DEMO_MAX_SHADER_NAMES) names[count++] = name;
        }
    }
    // The names get IDs firstId to firstId + count - 1, in the order of their first occurrence.
    const int firstId = ids.cameraShader;
    for (int n = 0; n < count; ++n) {
        be.setDirectory(demoDir.c_str());
        char path[KE_DEMO_PATH];
        keDemoJoinPath(def.shadersDirectory, names[n], path, sizeof path);
        if (be.loadCameraShader(path, firstId + n) != 0) {
            reportError("Failed to load shader %s", path);
            // On failure the allocator is not advanced and no entry gets an ID.
            for (int m = 0; m < n; ++m) be.deleteCameraShader(firstId + m);
            return;
        }
    }
    ids.cameraShader += count;
    for (int i = 0; i < def.partCount; ++i) {
        for (int s = 0; s < def.parts[i].shaderCount; ++s) {
            DemoShader& h = def.parts[i].shaders[s];
            for (int n = 0; n < count; ++n) {
                // Matching ignores case, so "Blur" and "blur" share one ID.
                if (strcasecmp(names[n], h.name) == 0) {
                    h.shaderId = firstId + n;
                    break;
                }
            }
        }
    }
}

// --- the frame --------------------------------------------------------------------------------

void parkExtra(DemoExtra& e, IKeDemoBackend& be) { be.parkScene(e.sceneSlot, e.objectBase, e.emitterBase); }

// The active shader entry of parts 0..last showing camera shader `id`, other than `except`.
DemoShader* activeShaderWithId(DemoDefinition& def, int last, int id, const DemoShader* except) {
    // `last` is inclusive, so the current part's other entries are searched as well.
    for (int i = 0; i <= last; ++i) {
        DemoPart& p = def.parts[i];
        for (int s = 0; s < p.shaderCount; ++s) {
            DemoShader& h = p.shaders[s];
            if (&h != except && h.active && h.shaderId == id) return &h;
        }
    }
    return nullptr;
}

// Only the fader recorded as the overlay's owner stops it. Another fader's end therefore cannot
// remove an overlay that a later fader has started.
void stopOwnedFade(DemoPlayState& st, int part, int index, IKeDemoBackend& be) {
    if (st.faderPart == part && st.faderIndex == index) {
        be.stopFade();
        st.faderPart = st.faderIndex = -1;
    }
}

// Windows of earlier parts that are still on end as their own windows say, so that an extra,
// shader or fade that outlasts its part does not stay on for ever.
void endEarlierWindows(DemoDefinition& def, DemoPlayState& st, int64_t b, IKeDemoBackend& be) {
    // Only parts before the current one are checked here; the current part's windows are handled
    // by the run functions.
    for (int i = 0; i < st.partIndex; ++i) {
        DemoPart& p = def.parts[i];
        for (int x = 0; x < p.extraCount; ++x) {
            DemoExtra& e = p.extras[x];
            // An extra whose scene was unloaded has slot -1 and is left alone.
            if (e.active && e.sceneSlot >= 0 && b >= e.endsAt) {
                parkExtra(e, be);
                e.active = 0;
            }
        }
        for (int s = 0; s < p.shaderCount; ++s) {
            DemoShader& h = p.shaders[s];
            if (h.active && b >= h.endsAt) {
                be.hideCameraShader(h.shaderId);
                h.active = 0;
                h.done = 1;
            }
        }
        for (int f = 0; f < p.faderCount; ++f) {
            DemoFader& fd = p.faders[f];
            if (fd.active && b >= fd.endsAt) {
                stopOwnedFade(st, i, f, be);
                fd.active = 0;
                fd.done = 1;
            }
        }
    }
}

// A time reset moves the time line by -shift: windows still on move with it, and so does the
// music's base when the music plays on from before.
void shiftTimeLine(DemoDefinition& def, DemoPlayState& st, int64_t shift, bool moveMusic) {
    // Keeps musicRef + position equal to the demo time on the new line. After a reset at b 12000,
    // musicRef 3000 becomes -9000, so position 9000 gives 0 and position 9500 gives 500.
    if (moveMusic) st.musicRef = static_cast<int32_t>(st.musicRef - shift);
    for (int i = 0; i < st.partIndex; ++i) {
        DemoPart& p = def.parts[i];
        for (int x = 0; x < p.extraCount; ++x)
            if (p.extras[x].active) p.extras[x].endsAt -= shift;
        for (int s = 0; s < p.shaderCount; ++s)
            if (p.shaders[s].active) p.shaders[s].endsAt -= shift;
        for (int f = 0; f < p.faderCount; ++f)
            if (p.faders[f].active) p.faders[f].endsAt -= shift;
    }
}

// The old music stops only if the new part brings its own music, and scenes are swapped only if
// the new part has a scene. Otherwise the old music or scene plays on into the new part.
void switchPart(DemoDefinition& def, DemoPlayState& st, DemoPart* old, int32_t a, int64_t& b, IKeDemoBackend& be) {
    DemoPart& n = def.parts[st.partIndex];
    // Only a music that is already playing is stopped; st.musicId is -1 until some part has
    // started one.
    if (n.musicId != -1 && st.musicId != -1) be.stopMusic(st.musicId);
    if (n.sceneSlot != -1 && st.sceneSlot != -1) {
        be.hideScene(st.sceneSlot);
        if (old) {
            for (int x = 0; x < old->extraCount; ++x) {
                DemoExtra& e = old->extras[x];
                if (e.sceneSlot < 0) continue;
                be.hideScene(e.sceneSlot);
                e.active = 0;
                if (e.flushObjects) {
                    be.unloadScene(e.sceneSlot);
                    e.sceneSlot = -1;
                }
            }
            // The old scene is hidden before it is unloaded. st.sceneSlot is replaced below,
            // because this branch requires the new part to have a scene.
            if (old->flushObjects) be.unloadScene(st.sceneSlot);
        }
    }
    if (n.musicId != -1) {
        st.musicId = n.musicId;
        be.playMusic(st.musicId);
        // The music's position 0 lies at the part's start on the demo time line.
        st.musicRef = n.start;
    }
    if (n.timeReset) {
        // The old demo time becomes the shift, and the new line starts at 0 from clock value `a`.
        const int64_t shift = b;
        st.origin = a;
        b = 0;
        // The music is moved only if the new part brings none. A new music's reference is the
        // part's start, which is 0 for a reset part.
        shiftTimeLine(def, st, shift, n.musicId == -1);
    }
    be.setCameraRange(n.cameraNear, n.cameraFar);
    if (n.sceneSlot != -1) {
        st.sceneSlot = n.sceneSlot;
        be.showScene(st.sceneSlot);
        // Extras are shown parked: their objects far away, their emitters hidden until their
        // windows begin (parking after showing, since showing a scene shows its emitters).
        for (int x = 0; x < n.extraCount; ++x) {
            DemoExtra& e = n.extras[x];
            if (e.sceneSlot < 0) continue;
            be.showScene(e.sceneSlot);
            parkExtra(e, be);
        }
    }
}

// Extra windows are compared with the demo time b, which restarts at each reset. Each extra's
// animation time is b - time.
void runExtras(DemoPart& r, int64_t b, IKeDemoBackend& be) {
    for (int x = 0; x < r.extraCount; ++x) {
        DemoExtra& e = r.extras[x];
        if (e.sceneSlot < 0) continue;
        const int64_t end = windowEnd(e.time, e.length);
        // An extra is shown only once per window; active stays set until the window ends.
        if (inWindow(b, e.time, e.length) && !e.active) {
            be.showEmitters(e.sceneSlot, e.emitterBase);
            e.active = 1;
            e.endsAt = end;
        }
        // An extra that is active when its window ends is parked, not hidden, so it stays loaded
        // for the rest of the part.
        if (b >= end) {
            if (e.active) {
                parkExtra(e, be);
                e.active = 0;
            }
        } else if (e.active) {
            be.animateScene(e.sceneSlot, static_cast<int>(b - e.time));
        }
    }
}

// `latest` is the entry this pass has started. A later entry starting in the same frame ends it,
// so at most one of the part's own entries stays on.
void runShaders(DemoDefinition& def, DemoPlayState& st, DemoPart& r, int64_t b, IKeDemoBackend& be) {
    DemoShader* latest = nullptr;
    for (int s = 0; s < r.shaderCount; ++s) {
        DemoShader& h = r.shaders[s];
        if (h.shaderId < 0) continue;
        const int64_t end = windowEnd(h.time, h.length);
        // done stops an entry that has ended from being shown again.
        if (inWindow(b, h.time, h.length) && !h.active && !h.done) {
            if (latest && latest->active) {
                be.hideCameraShader(latest->shaderId);
                latest->active = 0;
                latest->done = 1;
            }
            // A camera shader is shown once: an entry (of this or an earlier part) that shows the
            // same ID hands it over instead of showing it a second time.
            if (DemoShader* other = activeShaderWithId(def, st.partIndex, h.shaderId, &h)) {
                other->active = 0;
                other->done = 1;
            } else {
                be.showCameraShader(h.shaderId);
            }
            h.active = 1;
            h.endsAt = end;
            latest = &h;
        }
        // latest is cleared so that an ended entry is not hidden a second time.
        if (b >= end && h.active) {
            be.hideCameraShader(h.shaderId);
            h.active = 0;
            h.done = 1;
            latest = nullptr;
        }
    }
}

// Only one fade overlay exists at a time. Its owner is the pair st.faderPart and st.faderIndex,
// which is (-1, -1) when no fader owns it.
void runFaders(DemoPlayState& st, DemoDefinition& def, DemoPart& r, int64_t b, IKeDemoBackend& be) {
    DemoFader* latest = nullptr;
    for (int f = 0; f < r.faderCount; ++f) {
        DemoFader& fd = r.faders[f];
        const int64_t end = windowEnd(fd.time, fd.length);
        if (inWindow(b, fd.time, fd.length) && !fd.active && !fd.done) {
            // The previous starter is also the recorded owner, so the block below stops its fade.
            if (latest && latest->active) {
                latest->active = 0;
                latest->done = 1;
            }
            // The overlay passes to this fader: the one that showed it is done (its window's
            // end must not take the new overlay away).
            if (st.faderPart >= 0) {
                DemoFader& owner = def.parts[st.faderPart].faders[st.faderIndex];
                owner.active = 0;
                owner.done = 1;
                be.stopFade();
            }
            if (fd.fadeOut)
                be.fadeOut(fd.fadeLength, fd.color);
            else
                be.fadeIn(fd.fadeLength, fd.color);
            fd.active = 1;
            fd.endsAt = end;
            st.faderPart = st.partIndex;
            st.faderIndex = f;
            latest = &fd;
        }
        if (b >= end && fd.active) {
            // The fade stops only if this fader still owns the overlay.
            stopOwnedFade(st, st.partIndex, f, be);
            fd.active = 0;
            fd.done = 1;
            latest = nullptr;
        }
    }
}

}  // namespace

// Gives the demo time, counted without resets, at which the last part begins. That part is never
// played, so its start is where the demo ends. Each reset part's time counts from the previous
// reset. For times 0, 10000 (reset), 5000 and 8000, the end is 10000 + 8000 = 18000.
int64_t keDemoEndClock(const DemoDefinition& def) {
    if (def.partCount <= 0) return 0;
    int64_t clock = 0;
    for (int i = 1; i < def.partCount - 1; ++i)
        if (def.parts[i].timeReset) clock += def.parts[i].time;
    return clock + def.parts[def.partCount - 1].time;
}

// The order matters. The timing rules need the music named by the loaded scenes, and the musics
// can only be loaded once those rules have given parts their scene music. On failure, what is
// loaded so far stays in def for keDemoFree.
int keDemoLoad(DemoDefinition& def, const char* path, DemoIdAllocator& ids, IKeDemoBackend& be) {
    if (keDemoReadFile(&def, path) != 0) return -1;
    const std::string demoDir = kfile_dirname(kfile_fullpath(path));
    be.setDirectory(demoDir.c_str());
    be.loadingFrame(0);
    for (int i = 0; i < def.partCount; ++i)
        if (def.parts[i].palette[0]) def.parts[i].paletteId = ids.palette++;
    if (loadScenes(def, demoDir, ids, be) != 0) return -1;

    be.setDirectory(demoDir.c_str());
    DemoSceneMusic scenes[KE_DEMO_MAX_PARTS];
    for (int i = 0; i < def.partCount; ++i) {
        const int slot = def.parts[i].sceneSlot;
        if (slot < 0) continue;
        scenes[i].file = be.sceneMusic(slot);
        scenes[i].offsetMs = be.sceneMusicOffset(slot);
    }
    // Only parts with a scene slot get their entry filled in.
    if (keDemoApplyTimingRules(&def, scenes) != 0) return -1;
    if (loadMusics(def, demoDir, ids, be) != 0) return -1;
    // Shader failures do not fail the load; the demo then plays without shaders.
    loadShaders(def, demoDir, ids, be);
    be.setDirectory(demoDir.c_str());
    be.loadingFinish();
    return 0;
}

// IDs are set back to -1, so a second call releases nothing twice.
void keDemoFree(DemoDefinition& def, IKeDemoBackend& be) {
    for (int i = 0; i < def.partCount; ++i) {
        DemoPart& p = def.parts[i];
        if (p.musicId != -1) be.deleteMusic(p.musicId);
        p.musicId = -1;
    }
    for (int i = 0; i < def.partCount; ++i) {
        DemoPart& p = def.parts[i];
        if (p.sceneSlot != -1) be.unloadScene(p.sceneSlot);
        p.sceneSlot = -1;
        for (int x = 0; x < p.extraCount; ++x) {
            if (p.extras[x].sceneSlot != -1) be.unloadScene(p.extras[x].sceneSlot);
            p.extras[x].sceneSlot = -1;
        }
    }
    // Parts share camera shader IDs: each is released once.
    for (int i = 0; i < def.partCount; ++i) {
        for (int s = 0; s < def.parts[i].shaderCount; ++s) {
            const int id = def.parts[i].shaders[s].shaderId;
            if (id < 0) continue;
            be.deleteCameraShader(id);
            // Clearing starts at part i and includes the current entry, so later entries with the
            // same ID skip the delete.
            for (int j = i; j < def.partCount; ++j)
                for (int t = 0; t < def.parts[j].shaderCount; ++t)
                    if (def.parts[j].shaders[t].shaderId == id) def.parts[j].shaders[t].shaderId = -1;
        }
    }
}

// A time of -1 means playing against the backend's clock and the music. Any other value is a fixed
// clock value for capture. b is the demo time since the last reset.
int keDemoFrame(DemoDefinition& def, DemoPlayState& st, int32_t time, IKeDemoBackend& be, bool render) {
    DemoPart* r = st.partIndex >= 0 && st.partIndex < def.partCount ? &def.parts[st.partIndex] : nullptr;
    int32_t a = time;
    int64_t b = 0;
    if (time == -1) {
        a = be.clockMs();
        b = static_cast<int64_t>(a) - st.origin;
        if (r && st.musicId != -1) {
            const int position = be.musicPositionMs(st.musicId);
            if (position != -1) {
                // What is heard may start a little behind the clock that started the music:
                // the demo time then waits for it rather than step back.
                b = std::max<int64_t>(static_cast<int64_t>(st.musicRef) + position, st.lastTime);
                // The clock carries on from the music's time once the music has ended.
                st.origin = static_cast<int32_t>(a - b);
            }
        }
    } else {
        b = static_cast<int64_t>(a) - st.origin;
    }

    // One part switch per frame.
    if (st.partIndex + 1 < def.partCount && b >= def.parts[st.partIndex + 1].time) {
        DemoPart* old = r;
        st.partIndex += 1;
        // Reaching the last part ends the demo. Nothing is rendered and no windows are run for
        // this frame.
        if (st.partIndex == def.partCount - 1) {
            st.finished = 1;
            st.lastTime = static_cast<int32_t>(b);
            return 0;
        }
        // switchPart may set b to 0 when the new part resets the time line.
        switchPart(def, st, old, a, b, be);
        r = &def.parts[st.partIndex];
    }
    // lastTime is the lower bound that real-time play keeps b from falling below.
    st.lastTime = static_cast<int32_t>(b);

    if (r) {
        endEarlierWindows(def, st, b, be);
        runExtras(*r, b, be);
        // The palette ID is only recorded in the state here.
        if (r->paletteId != -1 && r->paletteId != st.paletteId) st.paletteId = r->paletteId;
        runShaders(def, st, *r, b, be);
        runFaders(st, def, *r, b, be);
        if (st.sceneSlot != -1) {
            // The scene is animated relative to the part's start.
            const int sceneTime = static_cast<int>(b - r->start);
            be.animateScene(st.sceneSlot, sceneTime);
            be.updateScene(st.sceneSlot, sceneTime);
        }
    }
    // With render false, the frame only animates, so capture can advance the state through frames
    // it does not write.
    if (render) {
        be.renderFrame();
    } else {
        be.animateFrame();
    }
    return 0;
}

// --- loops ----------------------------------------------------------------------------------

namespace {

// Loads and prepares; on failure everything loaded is freed again.
int loadAndPrepare(DemoDefinition& def, const char* path, IKeDemoBackend& be) {
    // A fresh allocator is used, so IDs start from its defaults on each load.
    DemoIdAllocator ids;
    if (keDemoLoad(def, path, ids, be) != 0) {
        keDemoFree(def, be);
        return -1;
    }
    for (int i = 0; i < def.partCount; ++i)
        if (def.parts[i].sceneSlot != -1) be.prepareScene(def.parts[i].sceneSlot);
    be.renderFrame();
    be.sleepMs(200);
    return 0;
}

void endPlayback(DemoDefinition& def, DemoPlayState& st, IKeDemoBackend& be) {
    if (st.faderPart >= 0) be.stopFade();
    // -1 is the value keDemoFrame treats as "use the clock", replacing the fixed frame times that
    // capture sets.
    be.setFrameTime(-1);
    keDemoFree(def, be);
}

}  // namespace

int keDemoPlayWith(const char* path, IKeDemoBackend& be) {
    auto def = std::make_unique<DemoDefinition>();
    if (loadAndPrepare(*def, path, be) != 0) return -1;
    DemoPlayState st;
    // Demo time starts at 0 from this clock value.
    st.origin = be.clockMs();
    int result = 0;
    while (be.run()) {
        // finished is set by the frame that reaches the last part, so the loop ends on the next
        // check.
        if (be.escapeLatched() || st.finished) break;
        if (keDemoFrame(*def, st, -1, be) != 0) {
            result = -1;
            break;
        }
    }
    endPlayback(*def, st, be);
    return result;
}

int32_t keDemoCaptureTime(int64_t frame, double fps) {
    // Truncates. At 30 fps, frames 1, 2 and 3 get 33, 66 and 100 ms.
    return static_cast<int32_t>(static_cast<double>(frame) * 1000.0 / fps);
}

int64_t keDemoCaptureFrameCount(int64_t endClock, double fps) {
    if (endClock <= 0) return 0;
    // Starts two frames below the estimate, then corrects in both directions for rounding. The
    // result is the smallest k whose time reaches endClock, so frames 0 to k - 1 play before the
    // end. For endClock 1000 at 30 fps: 28 (933 ms), then 29 (966 ms), then 30 (1000 ms), giving
    // 30.
    int64_t k = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(static_cast<double>(endClock) * fps / 1000.0)) - 2);
    while (keDemoCaptureTime(k, fps) < endClock) ++k;
    while (k > 0 && keDemoCaptureTime(k - 1, fps) >= endClock) --k;
    return k;
}

namespace {

// Makes the folder `path` lies in, with its parents; false with errno's reason when it cannot.
bool makeFolderOf(const char* path, std::string* reason) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has no parent folder, so nothing needs to be made.
    if (folder.empty()) return true;
    std::error_code ec;
    // The error_code form reports failure through ec instead of throwing, and an existing folder
    // is not an error.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        *reason = "cannot make the folder '" + folder.string() + "': " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

int keDemoCaptureWith(const char* path, const DemoCaptureOptions& options, IKeDemoBackend& be) {
    // Errors reported anywhere during the capture are counted from this point; see the end of the
    // function.
    const unsigned errorsBefore = keErrorCount();
    // NaN, infinite, zero or negative rates fall back to 30.
    const double fps = std::isfinite(options.fps) && options.fps > 0 ? options.fps : 30.0;
    // The base name is fixed before loading moves the working directory.
    char base[KE_DEMO_PATH];
    keDemoAbsolutePath(options.base ? options.base : "", base, sizeof base);
    char wav[KE_DEMO_PATH] = {};
    if (options.video) {
        // The video's sound, beside it until ffmpeg has taken it in.
        const std::filesystem::path b(base);
        // The name is hidden, with a dot, and carries the process ID, so captures to the same base
        // do not share it. For base "/out/clip" and process 1234 this gives "/out/.clip.1234.wav".
        std::snprintf(wav, sizeof wav, "%s/.%s.%ld.wav", b.parent_path().string().c_str(),
                      b.filename().string().c_str(), static_cast<long>(::getpid()));
    } else if (options.wavPath) {
        keDemoAbsolutePath(options.wavPath, wav, sizeof wav);
    }
    std::string reason;
    // Folders are made before loading, so a bad output path fails before the demo is read.
    if (!makeFolderOf(base, &reason) || (wav[0] && !makeFolderOf(wav, &reason))) {
        reportError("%s", reason.c_str());
        return -1;
    }
    // Any format other than "png" gives bmp.
    const char* format = options.format && std::strcmp(options.format, "png") == 0 ? "png" : "bmp";

    auto def = std::make_unique<DemoDefinition>();
    // loadAndPrepare frees everything itself on failure, so no endPlayback is needed here.
    if (loadAndPrepare(*def, path, be) != 0) return -1;

    printMessage(KE_INFO, "Start capturing: basename='%s' fps=%f", base, fps);
    const int64_t endClock = keDemoEndClock(*def);
    const int64_t from = options.from > 0 ? options.from : 0;
    const int64_t frames = keDemoCaptureFrameCount(endClock, fps);
    DemoPlayState st;
    // from 0 is always allowed, even for a demo with no frames.
    if (from > 0 && from >= frames) {
        printMessage(KE_ERROR, "-capfrom %lld lies past the demo's end: at %g frames per second it has %lld frames "
                               "(0 to %lld)",
                     static_cast<long long>(from), fps, static_cast<long long>(frames),
                     static_cast<long long>(frames - 1));
        endPlayback(*def, st, be);
        return KE_DEMO_CAPTURE_OUT_OF_RANGE;
    }
    if (options.to > frames) {
        printMessage(KE_INFO, "The demo ends at frame %lld: the range stops there, before -capto %d",
                     static_cast<long long>(frames), options.to);
    }
    // to is -1 when there is no limit; the progress line then uses the demo's frame count.
    const int64_t total = options.to >= 0 && options.to < frames ? options.to : frames;
    KeDemoCaptureProgress progress(options.progress, from, total, fps);
    KeDemoWavWriter wavWriter;
    // The writer's own `from` lets it skip the frames before the range, even though it is fed
    // every frame.
    if (wav[0] && wavWriter.open(wav, fps, from) != 0) {
        endPlayback(*def, st, be);
        return -1;
    }
    KeVideoEncoder video;

    // Capture clock value t equals demo time until a part resets it.
    st.origin = 0;
    int result = 0;
    char file[KE_DEMO_PATH + 32];
    // k counts from 0 even when from > 0, so the state reaches frame `from` exactly as it would in
    // a full capture.
    for (int64_t k = 0; be.run(); ++k) {
        if (be.escapeLatched() || st.finished) break;
        if (options.to >= 0 && k >= options.to) break;
        const int32_t t = keDemoCaptureTime(k, fps);
        be.setFrameTime(t);
        // Frames from from - 1 onwards are rendered. For from 10, frames 0 to 8 are only animated.
        if (keDemoFrame(*def, st, t, be, k + 1 >= from) != 0) {
            result = -1;
            break;
        }
        // The frame that reaches the last part renders nothing: it is not written.
        if (st.finished) break;
        // The sound is written for each frame played, before the `from` check.
        if (wavWriter.isOpen()) wavWriter.frame(k, st, be);
        if (k < from) continue;
        if (options.video) {
            int w = 0, h = 0;
            const uint8_t* rgb = be.grabFrame(&w, &h);
            if (!rgb) {
                reportError("failed to grab the screen");
                result = -1;
                break;
            }
            // The encoder starts with the first grabbed frame, whose size it needs.
            if (!video.isStarted() && !video.start(base, w, h, fps, &reason)) {
                reportError("failed to write the video '%s': %s", base, reason.c_str());
                result = -1;
                break;
            }
            if (!video.writeFrame(rgb)) {
                result = -1;  // ffmpeg's own words come with finish
                break;
            }
            // For video, the log line names the video file.
            std::snprintf(file, sizeof file, "%s", base);
        } else {
            // For example, base "/out/shot", frame 42 and png give "/out/shot_000042.png".
            std::snprintf(file, sizeof file, "%s_%06lld.%s", base, static_cast<long long>(k), format);
            if (be.screenshot(file) != 0) {
                result = -1;
                break;
            }
        }
        // On a terminal the progress line tells the same; logs keep a line per frame.
        if (!progress.replacesFrameLines()) {
            progress.clearLine();
            printMessage(KE_INFO, "Frame %5lld; time %6d ; %s", static_cast<long long>(k), t, file);
        }
        // Progress shows the demo time of this frame, not the capture clock.
        progress.frame(k, st.lastTime);
    }
    progress.finish();
    // The WAV header is completed before the video is finished with that file as its sound.
    if (wavWriter.isOpen() && wavWriter.close() != 0) result = -1;
    if (video.isStarted()) {
        if (!video.finish(wav, &reason)) {
            reportError("failed to write the video '%s': %s", base, reason.c_str());
            result = -1;
        }
    }
    // The hidden WAV is removed whether or not the capture succeeded.
    if (options.video && wav[0]) std::remove(wav);
    endPlayback(*def, st, be);
    // Errors reported during the capture, even ones that did not stop it, turn a success into -1.
    const unsigned errors = keErrorCount() - errorsBefore;
    if (result == 0 && errors > 0) {
        printMessage(KE_WARN, "%u error%s logged during the capture: its frames are written, but it ends with status 1",
                     errors, errors == 1 ? " was" : "s were");
        result = -1;
    }
    return result;
}

}  // namespace kolm
