// SDL2 audio output and the process-wide audio system with its dummy-driver fallback.
#include "platform/KeAudioOutput.h"

#include "core/KeError.h"

#include <SDL.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>

namespace kolm {

namespace {

struct AudioSystem {
    bool up = false;
    KeAudioBackend backend = KeAudioBackend::Sdl;
};
AudioSystem g_audio;

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool usingDummyDriver() {
    const char* name = SDL_GetCurrentAudioDriver();
    return name && std::strcmp(name, "dummy") == 0;
}

// ALSA prints its own complaints ("ALSA lib conf.c:...") on standard error when SDL tries it
// on a machine without a sound card; we say what matters ourselves. The library SDL loads is
// the one loaded here, which stays loaded, so its error handler stays quiet.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
void silenceAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(&quietAlsa);
}

// Set before every start of SDL: otherwise SDL turns SIGINT and SIGTERM into events nobody
// reads, and Ctrl+C or kill no longer end the program.
void keepSignalsOurs() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    silenceAlsa();
}

// SDL's dummy driver opens on any machine and consumes audio in real time.
int initDummyDriver() {
    keepSignalsOurs();
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 0 : -1;
}

int initSdlAudio() {
    keepSignalsOurs();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return 0;
    printMessage(KE_INFO, "no audio driver (%s): music plays silently on SDL's dummy driver", SDL_GetError());
    return initDummyDriver();
}

class CKeAudioOutputSdl;

// The one SDL device every output plays through (the dummy driver allows only one open device,
// and a demo has as many musics as parts with music). Its callback feeds the active output,
// the one that was unpaused last, and plays silence when none is. It is open while any output
// is open, in the format of the output that opened it or was activated last; activating an
// output of another format reopens it in that format.
struct SharedDevice {
    SDL_AudioDeviceID id = 0;
    int rate = 0;
    int channels = 0;
    int outputs = 0;                       // outputs open (main thread only)
    CKeAudioOutputSdl* active = nullptr;  // read by the callback under the device lock
};
SharedDevice g_device;

void SDLCALL deviceCallback(void* user, Uint8* stream, int len);

// The device period in frames: a power of two of at least 20 ms. SDL gives devices
// power-of-two periods; asking for anything else makes it call back with our size once per
// device period (seen with the dummy driver: 441 frames every 23.2 ms at 22050 Hz, so playback
// and the position ran 14% slow).
int periodFrames(const KeAudioSpec& format) {
    const int frames = format.bufferFrames > 0 ? format.bufferFrames : format.sampleRate / 50;
    int period = 64;
    while (period < frames && period < 8192) period *= 2;
    return period;
}

void closeDevice() {
    if (g_device.id == 0) return;
    // Waits for the device thread: no callback runs after this.
    SDL_CloseAudioDevice(g_device.id);
    g_device.id = 0;
    g_device.active = nullptr;
}

// Opens the shared device (closed) in `format`, paused; false when no device opens.
bool openDevice(const KeAudioSpec& format) {
    closeDevice();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = format.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = static_cast<Uint16>(periodFrames(format));
    want.callback = &deviceCallback;
    want.userdata = &g_device;
    // No changes allowed: SDL converts to whatever the device really takes.
    g_device.id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (g_device.id == 0 && !usingDummyDriver()) {
        // The driver came up but has no device to give (no card, no server): switch.
        printMessage(KE_INFO, "no audio device (%s): music plays silently on SDL's dummy driver", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (initDummyDriver() == 0) g_device.id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    }
    if (g_device.id == 0) return false;
    g_device.rate = format.sampleRate;
    g_device.channels = format.channels;
    return true;
}

class CKeAudioOutputSdl : public IKeAudioOutput {
public:
    ~CKeAudioOutputSdl() override { close(); }

    bool open(const KeAudioSpec& format, KeAudioFill fill, void* user) override {
        if (!fill || format.sampleRate <= 0 || format.channels < 1) return false;
        close();
        if (g_device.id == 0 && !openDevice(format)) return false;
        m_format = format;
        m_fill = fill;
        m_user = user;
        m_open = true;
        ++g_device.outputs;
        return true;
    }

    void close() override {
        if (!m_open) return;
        setPaused(true);
        m_open = false;
        m_fill = nullptr;
        m_user = nullptr;
        if (--g_device.outputs == 0) closeDevice();
    }

    void setPaused(bool paused) override {
        if (!m_open) return;
        if (paused) {
            // Under the device lock: when it is released the callback no longer feeds this one.
            if (g_device.id != 0) SDL_LockAudioDevice(g_device.id);
            const bool wasActive = g_device.active == this;
            if (wasActive) g_device.active = nullptr;
            if (g_device.id != 0) SDL_UnlockAudioDevice(g_device.id);
            if (wasActive && g_device.id != 0) SDL_PauseAudioDevice(g_device.id, 1);
            return;
        }
        if (g_device.active == this) return;
        if (g_device.id == 0 || g_device.rate != m_format.sampleRate || g_device.channels != m_format.channels) {
            if (!openDevice(m_format)) {
                printMessage(KE_WARN, "the audio device does not open again (%s): the music is not heard",
                             SDL_GetError());
                return;
            }
        }
        SDL_LockAudioDevice(g_device.id);
        g_device.active = this;
        SDL_UnlockAudioDevice(g_device.id);
        SDL_PauseAudioDevice(g_device.id, 0);
    }
    void lock() override {
        if (g_device.id != 0) SDL_LockAudioDevice(g_device.id);
    }
    void unlock() override {
        if (g_device.id != 0) SDL_UnlockAudioDevice(g_device.id);
    }
    int64_t clockNs() const override { return steadyNs(); }
    int sampleRate() const override { return m_format.sampleRate; }

    void fill(Uint8* stream, int len) {
        const int frameBytes = static_cast<int>(sizeof(float)) * m_format.channels;
        m_fill(m_user, reinterpret_cast<float*>(stream), len / frameBytes);
    }

private:
    KeAudioSpec m_format;
    KeAudioFill m_fill = nullptr;
    void* m_user = nullptr;
    bool m_open = false;
};

void SDLCALL deviceCallback(void* user, Uint8* stream, int len) {
    auto* device = static_cast<SharedDevice*>(user);
    if (device->active)
        device->active->fill(stream, len);
    else
        std::memset(stream, 0, static_cast<size_t>(len));
}

}  // namespace

int keAudioInit(KeAudioBackend backend) {
    if (g_audio.up) {
        if (g_audio.backend == backend) return 0;
        if (g_device.outputs > 0) return -1;
        keAudioShutdown();
    }
    if (backend == KeAudioBackend::Sdl && initSdlAudio() != 0) return -1;
    g_audio.up = true;
    g_audio.backend = backend;
    return 0;
}

void keAudioShutdown() {
    if (!g_audio.up) return;
    if (g_audio.backend == KeAudioBackend::Sdl) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);  // a later start tries the default driver again
    }
    g_audio.up = false;
}

bool keAudioIsInitialised() { return g_audio.up; }

KeAudioBackend keAudioCurrentBackend() { return g_audio.backend; }

const char* keAudioDriverName() {
    if (!g_audio.up) return "";
    if (g_audio.backend == KeAudioBackend::Null) return "null";
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "";
}

std::unique_ptr<IKeAudioOutput> keCreateAudioOutput() {
    if (!g_audio.up) return nullptr;
    if (g_audio.backend == KeAudioBackend::Null) return std::make_unique<CKeAudioOutputNull>();
    return std::make_unique<CKeAudioOutputSdl>();
}

}  // namespace kolm
