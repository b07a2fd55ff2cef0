/*
 * Keeps one music list and the chosen audio output in file-scope globals and brings them up and
 * down together. Start does nothing once the list exists; otherwise it opens the audio output
 * first and shuts it again if the list cannot be made. Stop destroys every registered music, frees
 * the list, then shuts the audio output down even when no list existed.
 */
#include "music/KeMusicSystem.h"

#include "core/KeError.h"

namespace kolm {

namespace {
KeMusicSystem g_music;
KeAudioBackend g_output = KeAudioBackend::Sdl;
}  // namespace

KeMusicSystem& keMusicSystem() { return g_music; }

void keSetMusicOutput(KeAudioBackend backend) { g_output = backend; }
KeAudioBackend keMusicOutput() { return g_output; }

void keMusicDestroy(KeMusic* music) {
    if (!music) return;
    if (music->playing) music->player->stop();
    delete music;
}

int keMusicSystemStart(KeAudioBackend backend) {
    if (g_music.list) return 0;
    if (keAudioInit(backend) != 0) return -1;
    g_music.list = keIdTableCreate<KeMusic>(KE_MUSIC_LIST_CAPACITY);
    if (!g_music.list) {
        printMessage(KE_ERROR, "fails to create music list");
        keAudioShutdown();
        return -1;
    }
    printMessage(KE_DEBUG, "music output: %s", keAudioDriverName());
    return 0;
}

void keMusicSystemStop() {
    if (g_music.list) {
        for (int id = 0; id <= keIdTableHighestId(g_music.list); ++id) {
            if (auto* music = keIdTableGet(g_music.list, id)) {
                // Taken out of the table before it is destroyed, so the list never holds a freed
                // music.
                keIdTableRemove(g_music.list, id);
                keMusicDestroy(music);
            }
        }
        keIdTableFree(g_music.list);
        g_music.list = nullptr;
    }
    keAudioShutdown();
}

}  // namespace kolm
