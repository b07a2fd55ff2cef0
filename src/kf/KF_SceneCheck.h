// The rules by which a scene document is refused before anything of it is made: the scene
// loader and `kolm-kf check --scene` apply the same ones, so that the tool refuses exactly what
// the loader refuses, with the same reason.
#pragma once

#include "kf/KF_Document.h"

#include <string>

// The scene group of a document's root ("Scene"), or null. When `reason` is given, a refused
// document leaves there why, worded to follow "cannot be loaded: " ("it has no group \"Scene\"",
// "SceneInfo has no framesPerSecond", "framesPerSecond 0.5 is below 1", "frameStep 0 is below 1").
KF_Node* KF_SceneCheck(KF_Node* root, std::string* reason);
