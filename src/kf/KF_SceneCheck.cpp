/*
 * Checks a scene document against the refusal rules in a fixed order and stops at the first one
 * that fails: a "Scene" group, then SceneInfo's framesPerSecond as a float of at least 1, then its
 * frameStep as an integer of at least 1.
 */
#include "kf/KF_SceneCheck.h"

#include <cstdio>

namespace {

// Floats as the loader reads them (KF_GetFP): an "FP" or "FP_C" value or a channel array.
bool isFloat(const KF_Node* n) {
    return (n->kind == KF_VALUE && (n->a == KF_FP || n->a == KF_FP_C)) || n->kind == KF_ARRAY;
}
bool isInt(const KF_Node* n) { return n->kind == KF_VALUE && (n->a == KF_I4 || n->a == KF_U4); }

KF_Node* refuse(std::string* reason, const std::string& why) {
    if (reason) *reason = why;
    return nullptr;
}

}  // namespace

KF_Node* KF_SceneCheck(KF_Node* root, std::string* reason) {
    KF_Node* scene = KF_Find(root, "Scene");
    if (!scene || scene->kind != KF_NODE) return refuse(reason, "it has no group \"Scene\"");
    KF_Node* info = KF_Find(scene, "SceneInfo");
    const KF_Node* rate = KF_Find(info, "framesPerSecond");
    if (!rate) return refuse(reason, "SceneInfo has no framesPerSecond");
    if (!isFloat(rate)) return refuse(reason, "framesPerSecond is not an FP value");
    const float fps = KF_GetFP(rate, 0);
    char text[96];
    // The negated comparison also refuses NaN, which fails every comparison; a rate of 0.5 gives
    // "framesPerSecond 0.5 is below 1".
    if (!(fps >= 1.0f)) {
        std::snprintf(text, sizeof text, "framesPerSecond %g is below 1", double(fps));
        return refuse(reason, text);
    }
    const KF_Node* step = KF_Find(info, "frameStep");
    if (!step) return refuse(reason, "SceneInfo has no frameStep");
    if (!isInt(step)) return refuse(reason, "frameStep is not an I4 value");
    // Only the first word is read, as signed: a count of 0 reads 0 and is refused, and a U4 above
    // INT32_MAX reads negative and is refused too.
    const int32_t frameStep = step->b > 0 ? static_cast<const int32_t*>(step->data)[0] : 0;
    if (frameStep < 1) {
        std::snprintf(text, sizeof text, "frameStep %d is below 1", frameStep);
        return refuse(reason, text);
    }
    return scene;
}
