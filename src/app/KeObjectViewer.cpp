/*
 * Shows one loaded object under one light and drives it from a pure per-frame step. keViewObject
 * sets up object 1, light 1 and the backdrop, then builds the state with keObjectViewerStart. Each
 * frame it reads the mouse, keys and clock into a KeObjectViewerInput and passes it to
 * keObjectViewerFrame, which only updates the state and returns a KeObjectViewerStep. The loop
 * then applies that step through the rotate, camera and frame calls. Limits set by
 * keObjectViewerSetLimits win over the KOLM_VIEWER_* environment until keObjectViewerClearLimits.
 */
#include "app/KeObjectViewer.h"

#include "api/KeCameraApi.h"
#include "api/KeInputApi.h"
#include "api/KeLightApi.h"
#include "api/KeObjectApi.h"
#include "api/KeWindowApi.h"
#include "core/KeError.h"
#include "runtime/KeEngine.h"

#include <algorithm>
#include <cstdlib>

namespace kolm {
namespace {

constexpr int kObject = 1;
constexpr int kLight = 1;
constexpr uint32_t kBackdrop = 0x113366;  // 0xRRGGBB

KeObjectViewerLimits g_limits;
bool g_limitsSet = false;

// While no limits are set, the environment is read again on every call. A non-numeric value gives
// 0 through atoi/atoll, which means no limit, and an empty KOLM_VIEWER_SCREENSHOT means no
// screenshot.
KeObjectViewerLimits limits() {
    if (g_limitsSet) return g_limits;
    KeObjectViewerLimits l;
    if (const char* v = std::getenv("KOLM_VIEWER_FRAMES")) l.frames = std::atoi(v);
    if (const char* v = std::getenv("KOLM_VIEWER_MS")) l.ms = std::atoll(v);
    if (const char* v = std::getenv("KOLM_VIEWER_SCREENSHOT")) l.screenshot = *v ? v : nullptr;
    return l;
}

}  // namespace

void keObjectViewerSetLimits(const KeObjectViewerLimits& limits) {
    g_limits = limits;
    g_limitsSet = true;
}

void keObjectViewerClearLimits() {
    g_limits = KeObjectViewerLimits();
    g_limitsSet = false;
}

KeObjectViewerState keObjectViewerStart(float radius, int frames, int mouseX, int mouseY, int wheel, int64_t clock) {
    KeObjectViewerState s;
    // A radius of 0 becomes 20, and the camera starts 1.5 radii behind on z: radius 20 gives -30,
    // the struct's own default.
    s.radius = radius != 0.0f ? radius : 20.0f;
    s.distance = -1.5f * s.radius;
    s.mouseX = mouseX;
    s.mouseY = mouseY;
    s.wheel = wheel;
    s.frames = frames;
    s.t0 = clock;
    return s;
}

KeObjectViewerStep keObjectViewerFrame(KeObjectViewerState& s, const KeObjectViewerInput& in) {
    KeObjectViewerStep step;

    // Dragging with the left button alone turns the object, half a degree per pixel.
    bool turned = false;
    // Click 1 is the left button alone; with both buttons the value is 3 and the drag ends. The
    // first dragged frame only stores the position, so a stale mouse position causes no jump. For
    // example, moving from x 100 to x 110 turns yaw by -5 degrees.
    if (in.click == 1) {
        if (!s.dragging) {
            s.dragging = true;
        } else {
            const int dx = in.mouseX - s.mouseX;
            const int dy = in.mouseY - s.mouseY;
            s.yaw -= 0.5f * float(dx);
            s.pitch -= 0.5f * float(dy);
            turned = dx != 0 || dy != 0;
        }
        s.mouseX = in.mouseX;
        s.mouseY = in.mouseY;
    } else {
        s.dragging = false;
    }

    // Left wins over Right when both are held, and each frame held turns by one degree.
    if (in.left) {
        s.yaw += 1.0f;
        turned = true;
    } else if (in.right) {
        s.yaw -= 1.0f;
        turned = true;
    }
    step.rotate = turned;

    // The wheel and Up/Down move the camera along z.
    const float before = s.distance;
    // The wheel reading is absolute, so only its change since the last frame counts. With radius
    // 20, one wheel step moves the camera 1 unit and Up/Down move it 0.5.
    const int w = in.wheel - s.wheel;
    s.wheel = in.wheel;
    s.distance += float(w) * s.radius / 20.0f;
    if (in.up)
        s.distance -= s.radius / 40.0f;
    else if (in.down)
        s.distance += s.radius / 40.0f;
    // Only a real change of distance asks for a new camera position.
    step.moveCamera = s.distance != before;

    // The animation loops at the object's own frame rate; the modulo is taken on whole
    // milliseconds.
    if (s.frames >= 2) {
        // For example, 60 frames at 30 fps give a 2000 ms period, and 2500 ms after t0 gives
        // elapsed 500 and frame 15. The floor of 1 ms keeps the modulo from dividing by zero, and
        // a negative remainder, from a clock before t0, is wrapped into range.
        const double fps = s.fps > 0.0f ? double(s.fps) : 30.0;
        const int64_t period = std::max<int64_t>(1, int64_t(double(s.frames) * 1000.0 / fps));
        int64_t elapsed = (in.clock - s.t0) % period;
        if (elapsed < 0) elapsed += period;
        step.setFrame = true;
        step.frame = float(double(elapsed) * fps / 1000.0);
    }
    return step;
}

int keViewObject(const char* path) {
    if (!path) path = "";
    keLoadObject(path, kObject);
    if (!keObjectExist(kObject)) {
        reportError("Failed to load object %s\n", path);
        return -1;
    }
    keMakeLight(kLight);
    keSetDirectionalLight(kLight, 0, 0, 1);
    keColorBackdrop(kBackdrop);

    // The clock passed here is a placeholder, because t0 is set after the light and camera setup.
    // The fps is taken afterwards because keObjectViewerStart takes none.
    KeObjectViewerState state = keObjectViewerStart(keGetObjectRadius(kObject), keTotalObjectFrames(kObject),
                                                    keMouseX(), keMouseY(), keMouseZ(), 0);
    state.fps = keGetObjectAnimationSpeed(kObject);
    keRotateObject(kObject, 0, 0, 0);
    kePositionCamera(0, 0, state.distance);
    state.t0 = keTimer();

    const KeObjectViewerLimits limit = limits();
    int rendered = 0;
    while (keRun()) {
        if (keEscapeKeyEverPressed()) break;
        KeObjectViewerInput in;
        in.click = keMouseClick();
        in.mouseX = keMouseX();
        in.mouseY = keMouseY();
        in.wheel = keMouseZ();
        in.left = keLeftKey();
        in.right = keRightKey();
        in.up = keUpKey();
        in.down = keDownKey();
        in.clock = keTimer();
        // The millisecond limit counts from t0 and is checked before the frame is drawn.
        if (limit.ms > 0 && in.clock - state.t0 >= limit.ms) break;

        const KeObjectViewerStep step = keObjectViewerFrame(state, in);
        if (step.rotate) keRotateObject(kObject, state.pitch, state.yaw, 0);
        if (step.moveCamera) kePositionCamera(0, 0, state.distance);
        if (step.setFrame) keSetObjectFrame(kObject, step.frame);

        keSync();
        // While the window is not active, each frame waits an extra 20 ms.
        if (!keIsWindowActive()) keSleep(20);
        ++rendered;
        if (limit.onFrame && !limit.onFrame(state, limit.user)) break;
        if (limit.frames > 0 && rendered >= limit.frames) break;
    }
    // The screenshot is taken after the loop ends, whichever way it ended, Escape and a closed
    // window included.
    if (limit.screenshot) keScreenShot(limit.screenshot);
    keDeleteObject(kObject);
    return 0;
}

}  // namespace kolm
